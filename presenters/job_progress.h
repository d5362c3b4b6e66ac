#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "jobs/job_status.h"
#include "jobs/transfer_figures.h"
#include "jobs/transfer_rate.h"

// Why a job failed, as the step that failed told it: the cause its end carries.
struct JobCause {
    CauseKind kind = CauseKind::None;
    std::string text;

    bool operator==(const JobCause&) const = default;
};

// Where one job stands, as every front end shows it: the job session keeps one per job, fed by
// the job's status in the order it came, on the front end's thread.
class JobProgress final {
public:
    using Clock = TransferRate::Clock;

    // Takes the job's next status and completes it: a progress status gets the download's
    // figures, and a last word of a failure the cause told before it.
    void Apply(JobStatus& status, Clock::time_point now = Clock::now());

    // The figures of the download under way as they stand at now: time moves the recent speed
    // and the time left on even while no byte arrives. Empty while no download is under way
    // (before the first progress, after a text that says the download is over or waits).
    std::optional<TransferFigures> Transfer(Clock::time_point now = Clock::now()) const;

    // The latest text as shown, and the latest percentage (-1: none yet).
    const std::string& Text() const { return m_text; }
    int Percent() const { return m_percent; }
    // The stream's length once told; 0: unknown.
    std::uint64_t Size() const { return m_size; }
    // Set by the last word of a job that failed after telling why; empty otherwise.
    const JobCause& EndCause() const { return m_endCause; }
    bool HasLastWord() const { return m_lastWord; }

private:
    TransferFigures FiguresAt(Clock::time_point now) const;

    std::string m_text;
    int m_percent = -1;
    std::uint64_t m_size = 0;
    TransferRate m_rate;
    bool m_transferring = false;
    JobCause m_cause;  // the latest text that told why a step failed, until the job went on
    JobCause m_endCause;
    bool m_lastWord = false;
};
