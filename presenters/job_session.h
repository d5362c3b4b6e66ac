#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "jobs/download_job.h"
#include "jobs/job_queue.h"
#include "jobs/job_status.h"
#include "presenters/job_control.h"
#include "presenters/job_progress.h"
#include "presenters/window_thread.h"

// A job as it was given to the session.
struct JobAdded {
    JobId job = 0;
    std::string url;
    int kind = -1;  // 0 audio, 1 video; -1: the setting when the job runs
    int quality = 0;
    bool waiting = false;   // past the running limit, until a running job ends
    bool fromLink = false;  // a link given as text or "Download again": it has a row at once
};

// A job that holds its slot and has named its file; it waits until every listener has it.
struct JobRow {
    JobId job = 0;
    int slot = -1;
    std::string title;
    std::optional<JobRequest> request;  // what it was asked to do; empty once it has ended
};

// A job's end, with everything a front end reports of it.
struct JobEnded {
    JobFinish finish;            // slot, job, whether it completed and the files it left
    DownloadJobOutcome outcome;  // as the job told it before its last word
    JobCause cause;              // why it failed, when a step told so; empty otherwise
    bool brokeOff = false;       // its thread broke off before its ending steps: no last word came
    bool fromLink = false;       // it came as a link (see JobAdded): its row tells its end
};

// What a front end hears of the session's jobs, on its own thread, in the order it happened.
struct SessionListener {
    virtual void OnJobAdded(const JobAdded& /*added*/) {}
    virtual void OnJobRow(const JobRow& /*row*/) {}
    virtual void OnStatus(const JobStatus& /*status*/) {}
    // The format choice moved the job to another quality entry.
    virtual void OnQualityChosen(JobId /*job*/, int /*index*/) {}
    // How the job ended, after its last word and before its end.
    virtual void OnConcluded(const DownloadJobOutcome& /*outcome*/) {}
    virtual void OnEnded(const JobEnded& /*ended*/) {}
    // A waiting job taken out of the queue without running (stopped, or the session closes).
    virtual void OnWaitingDropped(JobId /*job*/) {}

protected:
    ~SessionListener() = default;
};

// The jobs' boxes while they work (a job asks nothing at its end: see JobEndPresenter). Called
// on the job's own thread; each call returns once the user answered. A job that came as a link
// asks nothing at all: it takes what a Yes would give.
struct JobPrompts {
    virtual bool Ask(JobId job, Question question, std::string_view text) = 0;
    virtual void Tell(JobId job, std::string_view text) = 0;
    virtual void Open(JobId job, Place place, const std::string& target) = 0;

protected:
    ~JobPrompts() = default;
};

// The jobs' boxes as one prompter shows them, whichever job asks.
class PrompterJobPrompts final : public JobPrompts {
public:
    explicit PrompterJobPrompts(std::shared_ptr<Prompter> boxes) : m_boxes(std::move(boxes)) {}

    bool Ask(JobId, Question question, std::string_view text) override {
        return m_boxes->Ask(question, text);
    }
    void Tell(JobId, std::string_view text) override { m_boxes->Tell(text); }
    void Open(JobId, Place place, const std::string& target) override {
        m_boxes->Open(place, target);
    }

private:
    std::shared_ptr<Prompter> m_boxes;
};

// What only the page that starts jobs knows: where new jobs save, and what links given as text
// become.
struct NewJobSource {
    virtual std::string SaveFolder() = 0;
    virtual void TakeLinks(const std::string& text) = 0;

protected:
    ~NewJobSource() = default;
};

// The one way a front end runs download jobs: it owns the queue, hands every job the host it
// reports to, turns the jobs' messages into values, keeps one progress record per job, and tells
// its listeners. Every member is called on the front end's thread; the jobs' messages and
// calls reach the session there through the WindowThread.
class JobSession final : public JobControl {
public:
    // What a new job is asked to do.
    struct Request {
        std::string url;
        int quality = 0;
        int kind = -1;           // 0 audio, 1 video; -1: the setting when the job runs
        std::string saveFolder;  // empty: the setting when the job runs
        int retries = kDefaultRetries;
    };

    // A job of the session's own as it stands.
    struct Record {
        std::string title;  // the link until the job names its file
        JobRequest request;
        bool waiting = false;
        bool fromLink = false;
        JobProgress progress;
        std::optional<DownloadJobOutcome> outcome;
    };

    JobSession(std::shared_ptr<WindowThread> window, std::shared_ptr<JobPrompts> prompts,
               int limit = kMaxJobs);
    // Waiting jobs are dropped; running ones go on to their end and are heard of no more.
    ~JobSession();
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    void AddListener(SessionListener& listener);
    void RemoveListener(SessionListener& listener);
    void SetNewJobSource(NewJobSource* source) { m_source = source; }
    // The jobs' boxes, when they could not be given at construction; before any job starts.
    void SetPrompts(std::shared_ptr<JobPrompts> prompts);

    // What every job of the session reports to. Never freed: detached jobs may hold it past the
    // session; once the session is gone it does nothing and questions answer No.
    JobHost* Host() const;
    // The queue of every job the session starts (for tests and figures).
    const JobQueue& Queue() const { return m_queue; }

    // A job into the queue: it starts, or waits past the running limit. fromLink: it has a row
    // at once. NotStarted: no thread could be made.
    JobQueue::Placed Add(Request request, bool fromLink = true);
    // Starts a job at once or not at all (Full at the limit).
    JobQueue::Placed StartNow(Request request);

    // JobControl, for the grid.
    bool Stop(JobId job) override;
    bool CancelWaiting(JobId job) override;
    void DownloadAgain(const std::string& url, int kind, int quality) override;
    void AddLinks(const std::string& text) override;

    // Every waiting job out of the queue, every running one asked to stop; one that shows up
    // later is asked again.
    void StopAll();
    bool Stopping() const { return m_stopping; }

    // The record of a job that has not ended; null for any other.
    const Record* Find(JobId job) const;
    std::optional<TransferFigures> Transfer(JobId job) const;
    // Jobs given to the session that have not ended nor been dropped.
    std::size_t Unfinished() const { return m_records.size(); }
    // Jobs whose threads are at work (waiting ones not counted).
    int Running() const;
    // Once nothing runs or waits: waits for the jobs' threads to return, for a front end about
    // to end the process.
    void JoinThreads() { m_queue.JoinThreads(); }

    // Jobs that wait for a free place, oldest first.
    std::vector<JobId> WaitingJobs() const { return m_queue.Waiting(); }

    // Closing, as steps the front end drives once the user agreed (presenters/window_close):
    // Begin drops the waiting jobs and stops the rest, with the jobs' boxes shut from here on;
    // Wait returns as soon as every job's thread has returned or sits in a box opened before
    // (time: the most it waits for jobs that do not stop), handling what they send meanwhile;
    // NeedsQuestion tells whether some are still at work; Cancel (the user stays) or Finish
    // (the program ends: converters still at work end now).
    void BeginClose();
    void WaitToClose(std::chrono::milliseconds time);
    bool NeedsQuestion() const { return Running() != 0; }
    void CancelClose();
    void FinishClose();
    bool IsClosing() const { return m_closing; }

    // Handles everything the jobs sent so far; the session arranges for this itself.
    void RunPending();

    struct Relay;

private:
    friend struct Relay;
    JobQueue::Placed Enqueue(Request request, bool fromLink, bool now);
    Record& RecordOf(JobId job);
    void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void OnRow(std::string title, int slot);
    void OnOutcome(const DownloadJobOutcome& outcome);
    void OnThreadEnded(JobId job, bool brokeOff);
    void Drop(JobId job);
    void KeepStopping(JobId job);
    template <class Call>
    void Tell(Call call);

    std::shared_ptr<Relay> m_relay;
    JobQueue m_queue;
    std::map<JobId, Record> m_records;
    std::vector<SessionListener*> m_listeners;
    NewJobSource* m_source = nullptr;
    bool m_stopping = false;
    bool m_closing = false;
};
