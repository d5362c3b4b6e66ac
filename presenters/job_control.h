#pragma once

#include <string>

#include "jobs/job_status.h"

// What the grid's row actions need from the engine. Whoever holds the job queue implements it;
// calls come on the front end's own thread.
struct JobControl {
    // A running job: asks it to stop. False when it has ended.
    virtual bool Stop(JobId job) = 0;
    // A job still waiting for a free place: takes it out of the queue. False when it is not
    // waiting (it runs, has ended, or never waited).
    virtual bool CancelWaiting(JobId job) = 0;
    // A new job for the address, with the download kind and quality given.
    virtual void DownloadAgain(const std::string& url, int kind, int quality) = 0;
    // Links given as text, one a line: a job for each.
    virtual void AddLinks(const std::string& text) = 0;

protected:
    ~JobControl() = default;
};
