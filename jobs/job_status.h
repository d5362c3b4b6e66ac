#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/transfer_figures.h"

// The one way a job's status travels to a front end: a posted message turned into a value
// here, so that the window and the command line only show it.

// A job's identity: a number that grows with every job made, never reused (slots are).
using JobId = std::uint64_t;

struct JobStatus {
    enum class Kind {
        Text,      // a status text
        Progress,  // a download's progress text and percentage
        Last,      // the job's last word ("Job completed successfully.", a failure message)
    };
    int slot = -1;
    JobId job = 0;
    Kind kind = Kind::Text;
    std::string text;
    int percent = -1;  // -1: no figure (a text, or a stream of unknown length)
    // Last, for a job that failed: the failure the transfer reported just before, if any
    // ("Couldn't connect to server", "No space left on device").
    std::string cause;
    // Progress: the download's size, recent speed and time left.
    std::optional<TransferFigures> transfer;

    // The text with its cause, as a row or a status line shows it.
    std::string Shown() const { return cause.empty() ? text : text + " " + cause; }
};

// Message 1184: the oldest status entry of the pool object that wParam names; empty when it
// names none or its queue is empty. The entry's job is the one that queued it, whoever holds
// the slot now.
std::optional<JobStatus> TakeJobStatus(std::uintptr_t wParam);

// The figures of the job's download as they stand now: time moves the recent speed and the time
// left on even while no byte arrives. Empty when the job has no download under way on its slot.
std::optional<TransferFigures> CurrentTransfer(JobId job);

struct JobFinish {
    int slot = -1;
    JobId job = 0;
    bool completed = false;          // ended with the completion question
    std::vector<std::string> files;  // what it left: the result first (see DownloadJobOutcome)
};

// Message 1185: which job ended and what it left; empty for a slot outside the pool.
std::optional<JobFinish> ReadJobFinish(std::uintptr_t wParam, std::intptr_t lParam);
