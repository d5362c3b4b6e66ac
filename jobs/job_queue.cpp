#include "jobs/job_queue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

struct JobQueue::State {
    State(int limit, Runner run) : limit(limit), run(std::move(run)) {}
    // The last owner may be a job's own thread, whose entry is still here: nobody joins it now.
    ~State() {
        for (auto& [id, thread] : threads)
            if (thread.joinable()) thread.detach();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const int limit;
    const Runner run;
    mutable std::mutex lock;
    std::deque<std::unique_ptr<DownloadJob>> waiting;
    int running = 0;  // jobs started by this queue whose threads are not done with them
    bool closed = false;
    // Every job thread not joined yet, and those of them that are done and only return now.
    // Threads are joined as later ones start, so a long batch holds no more than run at once.
    std::map<std::thread::id, std::thread> threads;
    std::vector<std::thread::id> ended;
    std::condition_variable threadEnded;
};

namespace {

using State = JobQueue::State;

// How long a job that found its slot taken by a job started elsewhere waits before it tries
// again: that job ends when it ends, and trying at once would only spin.
constexpr auto kSlotTakenWait = std::chrono::milliseconds(250);

void Work(const std::shared_ptr<State>& state, std::unique_ptr<DownloadJob> job);

// With the lock held: joins the threads that are done. None of them needs the lock any more.
void JoinEnded(State& state) {
    for (const std::thread::id id : state.ended) {
        const auto found = state.threads.find(id);
        if (found == state.threads.end()) continue;
        found->second.join();
        state.threads.erase(found);
    }
    state.ended.clear();
}

// With the lock held: the calling job thread is done with its jobs and returns.
void EndThread(State& state) {
    --state.running;
    state.ended.push_back(std::this_thread::get_id());
    state.threadEnded.notify_all();
}

// With the lock held. On success the job belongs to its new thread; otherwise the caller
// keeps it.
bool Launch(const std::shared_ptr<State>& state, std::unique_ptr<DownloadJob>& job) {
    JoinEnded(*state);
    DownloadJob* record = job.get();
    ++state->running;
    try {
        std::thread thread([state, record] { Work(state, std::unique_ptr<DownloadJob>(record)); });
        const std::thread::id id = thread.get_id();
        state->threads.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
        --state->running;
        return false;
    }
    (void)job.release();
    return true;
}

// With the lock held: starts waiting jobs while there is room. Those for which no thread can be
// made stay, for the next job's end to take over; false then.
bool StartWaiting(const std::shared_ptr<State>& state) {
    while (state->running < state->limit && !state->waiting.empty()) {
        if (!Launch(state, state->waiting.front())) return false;
        state->waiting.pop_front();
    }
    return true;
}

// A job's thread: runs its job, then the oldest waiting one, until none waits.
void Work(const std::shared_ptr<State>& state, std::unique_ptr<DownloadJob> job) {
    while (job) {
        std::unique_ptr<DownloadJob> again;
        bool foundNoSlot = false;
        try {
            again = CopyOfRequest(*job);
            foundNoSlot = state->run(std::move(job)).slot < 0;
        } catch (...) {
            // The job is over however it ended; its place is free.
        }
        std::unique_lock<std::mutex> hold(state->lock);
        if (foundNoSlot && again && !state->closed) {
            // Back at the head, where Remove still finds it, until a moment has passed.
            state->waiting.push_front(std::move(again));
            --state->running;
            hold.unlock();
            std::this_thread::sleep_for(kSlotTakenWait);
            hold.lock();
            if (!state->closed) StartWaiting(state);
            state->ended.push_back(std::this_thread::get_id());  // no longer counted as running
            state->threadEnded.notify_all();
            return;
        }
        if (state->closed || state->waiting.empty()) {
            EndThread(*state);
            return;
        }
        job = std::move(state->waiting.front());
        state->waiting.pop_front();
        StartWaiting(state);  // room left by threads that could not be made before
    }
}

}  // namespace

JobQueue::JobQueue(int limit, Runner run)
    : m_state(std::make_shared<State>(limit, std::move(run))) {}

JobQueue::~JobQueue() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->closed = true;
    m_state->waiting.clear();
}

JobQueue::Placed JobQueue::Add(std::unique_ptr<DownloadJob> job) {
    if (!job) return Placed::NotStarted;
    if (job->id.load() == 0) job->id = NextJobId();
    const JobId id = job->id.load();
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->closed) return Placed::NotStarted;
    auto& waiting = m_state->waiting;
    waiting.push_back(std::move(job));
    const bool launched = StartWaiting(m_state);
    if (waiting.empty() || waiting.back()->id.load() != id) return Placed::Started;
    if (launched || m_state->running > 0) return Placed::Waiting;
    waiting.pop_back();  // no thread, and none running that would take it over
    return Placed::NotStarted;
}

JobQueue::Placed JobQueue::StartNow(std::unique_ptr<DownloadJob>& job) {
    if (!job) return Placed::NotStarted;
    if (job->id.load() == 0) job->id = NextJobId();
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->closed) return Placed::NotStarted;
    if (m_state->running >= m_state->limit) return Placed::Full;
    return Launch(m_state, job) ? Placed::Started : Placed::NotStarted;
}

bool JobQueue::Remove(JobId job) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    auto& waiting = m_state->waiting;
    const auto found = std::find_if(waiting.begin(), waiting.end(),
                                    [job](const auto& entry) { return entry->id.load() == job; });
    if (found == waiting.end()) return false;
    waiting.erase(found);
    return true;
}

std::vector<JobId> JobQueue::RemoveAll() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<JobId> removed;
    for (const auto& job : m_state->waiting) removed.push_back(job->id.load());
    m_state->waiting.clear();
    return removed;
}

std::vector<JobId> JobQueue::Waiting() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<JobId> ids;
    for (const auto& job : m_state->waiting) ids.push_back(job->id.load());
    return ids;
}

void JobQueue::JoinThreads() {
    std::unique_lock<std::mutex> hold(m_state->lock);
    m_state->threadEnded.wait(hold,
                              [this] { return m_state->ended.size() == m_state->threads.size(); });
    JoinEnded(*m_state);
}

int JobQueue::Running() const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->running;
}
