#include "presenters/job_session.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

#include "jobs/running_converters.h"

namespace {

// The job the calling thread runs for a session; 0 on any other thread.
thread_local JobId t_job = 0;

}  // namespace

// What the jobs hold of the session: every message and call of a job goes into the inbox, which
// the front end's thread empties. Blocking calls wait for their turn there, so a job's box
// never overtakes the status it queued before it.
struct JobSession::Relay final : JobHost {
    Relay(std::shared_ptr<WindowThread> window, std::shared_ptr<JobPrompts> prompts)
        : window(std::move(window)), prompts(std::move(prompts)) {}

    using Work = std::function<void(JobSession&)>;

    // Runs work on the front end's thread later; dropped once the session is gone.
    void Send(Work work) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!session) return;
            inbox.push_back(std::move(work));
            wake = !drainPosted;
            drainPosted = true;
        }
        changed.notify_all();
        if (wake) {
            std::shared_ptr<Relay> self = keep.lock();
            window->Post([self] {
                JobSession* target = self->Target();
                if (target) target->RunPending();
            });
        }
    }

    // Runs work on the front end's thread and waits for it; false when it did not run (the
    // session went first).
    bool Await(Work work) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        // Only the work holds the promise, so that dropping it unrun wakes this thread.
        Send([work = std::move(work), done = std::move(done)](JobSession& session) {
            work(session);
            done->set_value();
        });
        try {
            ran.get();
            return true;
        } catch (const std::future_error&) {
            return false;  // dropped unrun
        }
    }

    JobSession* Target() {
        std::lock_guard<std::mutex> hold(lock);
        return session;
    }

    // Everything sent so far, oldest first; the next Send wakes the front end again.
    std::deque<Work> TakeAll() {
        std::lock_guard<std::mutex> hold(lock);
        drainPosted = false;
        return std::exchange(inbox, {});
    }

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        Send([message, wParam, lParam](JobSession& session) {
            session.OnMessage(message, wParam, lParam);
        });
    }

    bool Ask(Question question, std::string_view text) override {
        const JobId job = t_job;
        bool ask = false;
        bool fromLink = false;
        Await([&ask, &fromLink, job](JobSession& session) {
            session.KeepStopping(job);
            ask = !session.m_closing;
            const Record* record = session.Find(job);
            fromLink = record && record->fromLink;
        });
        if (!ask) return false;
        // Nobody need be there for links: a batch left alone must go on to its end.
        if (fromLink) return true;
        if (!prompts) return false;
        InBox box(*this);
        return prompts->Ask(job, question, text);
    }

    void Tell(std::string_view text) override {
        const JobId job = t_job;
        bool tell = false;
        Await([&tell](JobSession& session) { tell = !session.m_closing; });
        if (!tell || !prompts) return;
        InBox box(*this);
        prompts->Tell(job, text);
    }

    void Open(Place place, const std::string& target) override {
        const JobId job = t_job;
        bool open = false;
        Await([&open](JobSession& session) { open = !session.m_closing; });
        if (!open || !prompts) return;
        InBox box(*this);
        prompts->Open(job, place, target);
    }

    // A job in a box opened before the close began: a stop does not reach it until the user
    // answers, so closing does not wait for it.
    struct InBox {
        explicit InBox(Relay& relay) : relay(relay) { relay.Count(relay.inBoxes, +1); }
        ~InBox() { relay.Count(relay.inBoxes, -1); }
        InBox(const InBox&) = delete;
        InBox& operator=(const InBox&) = delete;
        Relay& relay;
    };

    void AddJobRow(std::string text, int slot) override {
        Await([&text, slot](JobSession& session) { session.OnRow(std::move(text), slot); });
    }

    void SetQualitySelection(int index) override {
        const JobId job = t_job;
        Await([job, index](JobSession& session) {
            session.Tell([&](SessionListener& listener) { listener.OnQualityChosen(job, index); });
        });
    }

    void ReportOutcome(const DownloadJobOutcome& outcome) override {
        Await([&outcome](JobSession& session) { session.OnOutcome(outcome); });
    }

    // Counts the jobs whose threads are at work for the session.
    void ThreadStarts() { Count(running, +1); }
    void ThreadEnds() { Count(running, -1); }
    void Count(int& counter, int change) {
        {
            std::lock_guard<std::mutex> hold(lock);
            counter += change;
        }
        changed.notify_all();
    }
    // Nothing left to wait for at a close: every thread at work sits in a box, and nothing sent
    // waits to be handled. Under lock.
    bool Settled() const { return running <= inBoxes && inbox.empty(); }

    const std::shared_ptr<WindowThread> window;
    std::shared_ptr<JobPrompts> prompts;  // set before any job starts
    std::weak_ptr<Relay> keep;            // itself, for the work posted to the front end

    std::mutex lock;
    std::condition_variable changed;  // something was sent, or a job's thread ended
    std::deque<Work> inbox;
    bool drainPosted = false;
    JobSession* session = nullptr;
    int running = 0;
    int inBoxes = 0;  // jobs whose thread waits for the user's answer to a box
};

namespace {

// Relays are never freed: a detached job, or a grabber's message still on its way, may use one
// after its session is gone. Kept here so that they are known to be kept.
std::mutex g_relaysLock;
std::vector<std::shared_ptr<JobSession::Relay>>& Relays() {
    static auto* relays = new std::vector<std::shared_ptr<JobSession::Relay>>();
    return *relays;
}

}  // namespace

JobSession::JobSession(std::shared_ptr<WindowThread> window, std::shared_ptr<JobPrompts> prompts,
                       int limit)
    : m_relay(std::make_shared<Relay>(std::move(window), std::move(prompts))),
      m_queue(limit, [relay = m_relay](std::unique_ptr<DownloadJob> job) {
          const JobId id = job->id.load();
          job->pageWindow = relay.get();
          t_job = id;
          relay->ThreadStarts();
          DownloadJobOutcome outcome;
          std::exception_ptr broke;
          try {
              outcome = RunDownloadJob(std::move(job));
          } catch (...) {
              broke = std::current_exception();
          }
          // Counted out first, so that whoever handles the word below finds it so.
          relay->ThreadEnds();
          // A job that found no free slot goes back into the queue: it has not ended.
          if (broke || outcome.slot >= 0) {
              relay->Send([id, brokeOff = broke != nullptr](JobSession& session) {
                  session.OnThreadEnded(id, brokeOff);
              });
          }
          t_job = 0;
          if (broke) std::rethrow_exception(broke);
          return outcome;
      }) {
    m_relay->keep = m_relay;
    m_relay->session = this;
    std::lock_guard<std::mutex> hold(g_relaysLock);
    Relays().push_back(m_relay);
}

JobSession::~JobSession() {
    std::deque<Relay::Work> unrun;
    {
        std::lock_guard<std::mutex> hold(m_relay->lock);
        m_relay->session = nullptr;
        unrun = std::exchange(m_relay->inbox, {});
    }
    // Dropping the unrun work wakes the jobs that wait for it; they go on without the session.
}

void JobSession::SetPrompts(std::shared_ptr<JobPrompts> prompts) {
    m_relay->prompts = std::move(prompts);
}

void JobSession::AddListener(SessionListener& listener) {
    m_listeners.push_back(&listener);
}

void JobSession::RemoveListener(SessionListener& listener) {
    std::erase(m_listeners, &listener);
}

JobHost* JobSession::Host() const {
    return m_relay.get();
}

template <class Call>
void JobSession::Tell(Call call) {
    // A listener may add or remove listeners while it is told.
    const std::vector<SessionListener*> listeners = m_listeners;
    for (SessionListener* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(*listener);
    }
}

JobQueue::Placed JobSession::Add(Request request, bool fromLink) {
    return Enqueue(std::move(request), fromLink, false);
}

JobQueue::Placed JobSession::StartNow(Request request) {
    return Enqueue(std::move(request), false, true);
}

JobQueue::Placed JobSession::Enqueue(Request request, bool fromLink, bool now) {
    auto job = std::make_unique<DownloadJob>();
    job->id = NextJobId();
    job->url = request.url;
    job->format = request.quality;
    job->saveFolder = request.saveFolder;
    job->type = request.kind;
    job->retries = request.retries;
    job->pageWindow = m_relay.get();
    const JobId id = job->id.load();
    // The record first: the job's thread may send before the queue returns, and it is handled
    // only after this call, on this thread, anyway.
    Record& record = m_records[id];
    record.title = request.url;
    record.request = {request.url, request.kind, request.quality};
    record.fromLink = fromLink;
    const JobQueue::Placed placed = now ? m_queue.StartNow(job) : m_queue.Add(std::move(job));
    if (placed == JobQueue::Placed::NotStarted || placed == JobQueue::Placed::Full) {
        m_records.erase(id);
        return placed;
    }
    record.waiting = placed == JobQueue::Placed::Waiting;
    const JobAdded added{id, request.url, request.kind, request.quality, record.waiting, fromLink};
    Tell([&](SessionListener& listener) { listener.OnJobAdded(added); });
    return placed;
}

bool JobSession::Stop(JobId job) {
    return StopJob(job);
}

bool JobSession::CancelWaiting(JobId job) {
    if (!m_queue.Remove(job)) return false;
    Drop(job);
    return true;
}

void JobSession::DownloadAgain(const std::string& url, int kind, int quality) {
    Add({url, quality, kind, m_source ? m_source->SaveFolder() : std::string()});
}

void JobSession::AddLinks(const std::string& text) {
    if (m_source) m_source->TakeLinks(text);
}

void JobSession::StopAll() {
    m_stopping = true;
    // Waiting jobs first: an ending job would otherwise take one over, and a job that claims
    // its slot clears the stop asked of that slot.
    for (const JobId job : m_queue.RemoveAll()) Drop(job);
    StopAllJobs();
}

void JobSession::Drop(JobId job) {
    m_records.erase(job);
    Tell([&](SessionListener& listener) { listener.OnWaitingDropped(job); });
}

void JobSession::KeepStopping(JobId job) {
    if (m_stopping && job != 0) StopJob(job);
}

const JobSession::Record* JobSession::Find(JobId job) const {
    const auto found = m_records.find(job);
    return found == m_records.end() ? nullptr : &found->second;
}

std::optional<TransferFigures> JobSession::Transfer(JobId job) const {
    const Record* record = Find(job);
    return record ? record->progress.Transfer() : std::nullopt;
}

int JobSession::Running() const {
    std::lock_guard<std::mutex> hold(m_relay->lock);
    return m_relay->running;
}

JobSession::Record& JobSession::RecordOf(JobId job) {
    Record& record = m_records[job];
    record.waiting = false;  // whatever it sends, it has started
    return record;
}

void JobSession::RunPending() {
    for (Relay::Work& work : m_relay->TakeAll()) work(*this);
}

void JobSession::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == WM_JOB_STATUS) {
        std::optional<JobStatus> status = TakeJobStatus(wParam);
        if (!status || status->job == 0) return;
        KeepStopping(status->job);
        RecordOf(status->job).progress.Apply(*status);
        Tell([&](SessionListener& listener) { listener.OnStatus(*status); });
    } else if (message == WM_JOB_FINISHED) {
        const std::optional<JobFinish> read = ReadJobFinish(wParam, lParam);
        if (!read) return;
        JobEnded ended;
        ended.finish = *read;
        ended.outcome.job = read->job;
        ended.outcome.slot = read->slot;
        if (const auto found = m_records.find(read->job); found != m_records.end()) {
            if (found->second.outcome) ended.outcome = *found->second.outcome;
            ended.cause = found->second.progress.EndCause();
            ended.fromLink = found->second.fromLink;
            m_records.erase(found);
        }
        ended.finish.completed = ended.outcome.completed;
        ended.finish.files = ended.outcome.files;
        Tell([&](SessionListener& listener) { listener.OnEnded(ended); });
    }
}

void JobSession::OnRow(std::string title, int slot) {
    JobRow row{JobOfSlot(slot), slot, std::move(title), std::nullopt};
    KeepStopping(row.job);
    row.request = RequestOfJob(row.job);
    if (row.job != 0) RecordOf(row.job).title = row.title;
    Tell([&](SessionListener& listener) { listener.OnJobRow(row); });
}

void JobSession::OnOutcome(const DownloadJobOutcome& outcome) {
    if (outcome.job != 0) RecordOf(outcome.job).outcome = outcome;
    Tell([&](SessionListener& listener) { listener.OnConcluded(outcome); });
}

void JobSession::OnThreadEnded(JobId job, bool brokeOff) {
    // Its finish message came first, unless it broke off before its ending steps.
    const auto found = m_records.find(job);
    if (!brokeOff || found == m_records.end()) return;
    JobEnded ended;
    ended.finish.job = job;
    ended.outcome.job = job;
    ended.outcome.address = found->second.request.url;
    ended.brokeOff = true;
    ended.fromLink = found->second.fromLink;
    m_records.erase(found);
    Tell([&](SessionListener& listener) { listener.OnEnded(ended); });
}

void JobSession::BeginClose() {
    m_closing = true;
    StopAll();
}

void JobSession::WaitToClose(std::chrono::milliseconds time) {
    // Sleeps until a job sends something or its thread returns: what they send is handled, so
    // that they can end, and the close takes as long as the jobs take to stop, no longer.
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        RunPending();
        std::unique_lock<std::mutex> hold(m_relay->lock);
        if (m_relay->Settled()) break;
        const bool woken = m_relay->changed.wait_until(
            hold, until, [this] { return !m_relay->inbox.empty() || m_relay->Settled(); });
        if (!woken) break;
    }
    RunPending();
}

void JobSession::CancelClose() {
    m_closing = false;
    m_stopping = false;
}

void JobSession::FinishClose() {
    // The program ends now. A converter left running would write on after it, into a ".part"
    // that nobody renames; its job keeps the video instead.
    if (Running() != 0 || g_nActiveJobs.load() != 0) EndConvertersRunningNow();
}
