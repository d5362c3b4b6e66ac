#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/transfer_figures.h"
#include "net/web_grab.h"

// A job's two window messages turned into values. What a front end keeps of a job from them
// (its speed, the cause of its failure) is the job session's to keep, not this file's.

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
    // Text: what the text tells of, when it tells why a step failed.
    CauseKind told = CauseKind::None;
    // Progress: bytes received so far, when they were, and the stream's length (0: unknown).
    std::uint64_t received = 0;
    std::chrono::steady_clock::time_point at{};
    std::uint64_t streamLength = 0;
    // Last, for a job that failed: the failure told just before, if any ("Couldn't connect to
    // server", "No space left on device").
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

struct JobFinish {
    int slot = -1;
    JobId job = 0;
    bool completed = false;          // ended with the completion question
    std::vector<std::string> files;  // what it left: the result first (see DownloadJobOutcome)
};

// Message 1185: which job ended on which slot; empty for a slot outside the pool. What it left
// the job told its front end before (JobHost::ReportOutcome).
std::optional<JobFinish> ReadJobFinish(std::uintptr_t wParam, std::intptr_t lParam);
