#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "jobs/download_job.h"
#include "jobs/job_status.h"

// A front end's one way to start download jobs. It counts every job it started until that
// job's thread is done with it, so no more than the limit run and a job it starts finds a free
// slot. Jobs past the limit wait, first come first served; a job's thread, once its job has
// ended, goes on with the oldest waiting one, so a waiting job needs no new thread to start.
// Every operation may be called from any thread.
class JobQueue final {
public:
    // Runs one job to its end on the calling thread.
    using Runner = std::function<DownloadJobOutcome(std::unique_ptr<DownloadJob>)>;

    explicit JobQueue(int limit = kMaxJobs, Runner run = RunDownloadJob);
    // Waiting jobs are dropped; running ones go on to their end.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    enum class Placed {
        Started,
        Waiting,
        NotStarted,  // no thread could be made and no running job would take it over
        Full,        // StartNow only: the limit is reached; the job is handed back
    };

    // Starts the job, or puts it at the end of the queue when the limit is reached. A job
    // without an identity is given one; give it one first to follow it.
    Placed Add(std::unique_ptr<DownloadJob> job);
    // Starts the job at once or not at all; on Full the caller keeps the job.
    Placed StartNow(std::unique_ptr<DownloadJob>& job);
    // Takes a waiting job out; false when it is not waiting (it has started, or never was).
    bool Remove(JobId job);
    // Takes every waiting job out; their identities, oldest first.
    std::vector<JobId> RemoveAll();

    std::vector<JobId> Waiting() const;  // oldest first
    int Running() const;
    // Waits for every thread of the queue to be done and return: nothing of a job runs on while
    // the process ends. For a front end that ends the process, once no job runs or waits.
    void JoinThreads();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
