// The queue of jobs past the running limit, with stand-in jobs that run until the test lets
// them end: the limit, the order, taking jobs out, and a job whose slot was taken elsewhere.
// Runs under ThreadSanitizer as well.
#include "jobs/job_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Stand-in jobs: each runs until released and records when it started; a job named in
// noSlotOnce finds no free slot the first time it runs.
class HeldJobs final {
public:
    JobQueue::Runner Runner() {
        return [this](std::unique_ptr<DownloadJob> job) { return Run(std::move(job)); };
    }

    void FindNoSlotOnce(JobId job) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_noSlotOnce.insert(job);
    }
    void Release(JobId job) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released.insert(job);
        m_changed.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_releaseAll = true;
        m_changed.notify_all();
    }
    bool WaitForStarts(std::size_t count) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, 30s, [&] { return m_started.size() >= count; });
    }
    bool WaitForEnds(std::size_t count) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, 30s, [&] { return m_ended >= count; });
    }
    std::vector<JobId> Started() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_started;
    }
    int MostAtOnce() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_mostAtOnce;
    }

private:
    DownloadJobOutcome Run(std::unique_ptr<DownloadJob> job) {
        const JobId id = job->id.load();
        std::unique_lock<std::mutex> hold(m_lock);
        m_started.push_back(id);
        m_mostAtOnce = std::max(m_mostAtOnce, ++m_running);
        m_changed.notify_all();
        DownloadJobOutcome outcome;
        outcome.job = id;
        if (m_noSlotOnce.erase(id) == 0) {
            m_changed.wait(hold, [&] { return m_releaseAll || m_released.count(id) != 0; });
            outcome.slot = 0;
        }
        --m_running;
        ++m_ended;
        m_changed.notify_all();
        return outcome;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<JobId> m_started;
    std::set<JobId> m_released;
    std::set<JobId> m_noSlotOnce;
    bool m_releaseAll = false;
    int m_running = 0;
    int m_mostAtOnce = 0;
    std::size_t m_ended = 0;
};

std::unique_ptr<DownloadJob> NewJob() {
    auto job = std::make_unique<DownloadJob>();
    job->id = NextJobId();
    job->url = "http://127.0.0.1/watch?v=" + std::to_string(job->id.load());
    return job;
}

std::vector<JobId> AddJobs(JobQueue& queue, int count,
                           std::vector<JobQueue::Placed>* placed = nullptr) {
    std::vector<JobId> ids;
    for (int i = 0; i < count; ++i) {
        auto job = NewJob();
        ids.push_back(job->id.load());
        const JobQueue::Placed where = queue.Add(std::move(job));
        if (placed) placed->push_back(where);
    }
    return ids;
}

bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(JobQueue, JobsPastTheLimitWaitAndStartInOrderAsRunningOnesEnd) {
    HeldJobs jobs;
    JobQueue queue(3, jobs.Runner());
    std::vector<JobQueue::Placed> placed;
    const std::vector<JobId> ids = AddJobs(queue, 7, &placed);

    using P = JobQueue::Placed;
    EXPECT_EQ(placed, (std::vector<P>{P::Started, P::Started, P::Started, P::Waiting, P::Waiting,
                                      P::Waiting, P::Waiting}));
    EXPECT_EQ(queue.Waiting(), std::vector<JobId>(ids.begin() + 3, ids.end()));
    EXPECT_EQ(queue.Running(), 3);
    ASSERT_TRUE(jobs.WaitForStarts(3));
    const std::vector<JobId> first = jobs.Started();
    EXPECT_EQ(std::set<JobId>(first.begin(), first.end()),
              std::set<JobId>(ids.begin(), ids.begin() + 3));

    // Whichever job ends, the oldest waiting one takes its place.
    for (const JobId ending : {ids[1], ids[0], ids[4]}) {
        const std::size_t before = jobs.Started().size();
        jobs.Release(ending);
        ASSERT_TRUE(jobs.WaitForStarts(before + 1));
        EXPECT_EQ(jobs.Started().back(), ids[before]);
        EXPECT_EQ(queue.Waiting(),
                  std::vector<JobId>(ids.begin() + static_cast<long>(before) + 1, ids.end()));
    }

    jobs.ReleaseAll();
    ASSERT_TRUE(jobs.WaitForEnds(7));
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0; }));
    const std::vector<JobId> started = jobs.Started();
    EXPECT_EQ(std::vector<JobId>(started.begin() + 3, started.end()),
              std::vector<JobId>(ids.begin() + 3, ids.end()));
    EXPECT_EQ(jobs.MostAtOnce(), 3);
}

TEST(JobQueue, TakenOutJobsNeverRun) {
    HeldJobs jobs;
    JobQueue queue(1, jobs.Runner());
    const std::vector<JobId> ids = AddJobs(queue, 5);
    ASSERT_TRUE(jobs.WaitForStarts(1));

    EXPECT_FALSE(queue.Remove(ids[0]));  // running: Stop's business, not the queue's
    EXPECT_TRUE(queue.Remove(ids[2]));
    EXPECT_FALSE(queue.Remove(ids[2]));
    EXPECT_FALSE(queue.Remove(JobId(0)));
    EXPECT_EQ(queue.Waiting(), (std::vector<JobId>{ids[1], ids[3], ids[4]}));
    // A job without an identity is given one, newer than every other.
    EXPECT_EQ(queue.Add(std::make_unique<DownloadJob>()), JobQueue::Placed::Waiting);
    ASSERT_EQ(queue.Waiting().size(), 4u);
    EXPECT_GT(queue.Waiting().back(), ids[4]);

    jobs.Release(ids[0]);
    ASSERT_TRUE(jobs.WaitForStarts(2));
    EXPECT_EQ(jobs.Started()[1], ids[1]);
    const std::vector<JobId> removed = queue.RemoveAll();
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(std::vector<JobId>(removed.begin(), removed.begin() + 2),
              (std::vector<JobId>{ids[3], ids[4]}));
    EXPECT_TRUE(queue.Waiting().empty());

    jobs.Release(ids[1]);
    ASSERT_TRUE(jobs.WaitForEnds(2));
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0; }));
    EXPECT_EQ(jobs.Started(), (std::vector<JobId>{ids[0], ids[1]}));
}

TEST(JobQueue, StartNowRefusesWhenFullAndHandsTheJobBack) {
    HeldJobs jobs;
    JobQueue queue(1, jobs.Runner());
    auto first = NewJob();
    const JobId firstId = first->id.load();
    EXPECT_EQ(queue.StartNow(first), JobQueue::Placed::Started);
    EXPECT_EQ(first, nullptr);

    auto second = NewJob();
    const JobId secondId = second->id.load();
    EXPECT_EQ(queue.StartNow(second), JobQueue::Placed::Full);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id.load(), secondId);
    EXPECT_TRUE(queue.Waiting().empty());

    jobs.Release(firstId);
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0; }));
    EXPECT_EQ(queue.StartNow(second), JobQueue::Placed::Started);
    ASSERT_TRUE(jobs.WaitForStarts(2));
    jobs.ReleaseAll();
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0; }));
}

// A job started outside the queue may hold the slot a waiting job was started for: that job
// is not lost, and keeps its place ahead of the later ones.
TEST(JobQueue, AJobThatFindsNoFreeSlotRunsAgainBeforeTheLaterOnes) {
    HeldJobs jobs;
    JobQueue queue(1, jobs.Runner());
    auto first = NewJob();
    const JobId firstId = first->id.load();
    jobs.FindNoSlotOnce(firstId);
    queue.Add(std::move(first));
    const std::vector<JobId> later = AddJobs(queue, 2);

    ASSERT_TRUE(jobs.WaitForStarts(2));
    EXPECT_EQ(jobs.Started(), (std::vector<JobId>{firstId, firstId}));
    jobs.ReleaseAll();
    ASSERT_TRUE(jobs.WaitForStarts(4));
    EXPECT_EQ(jobs.Started(), (std::vector<JobId>{firstId, firstId, later[0], later[1]}));
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0; }));
}

TEST(JobQueue, WaitingJobsGoWithTheQueueWhileRunningOnesGoOn) {
    HeldJobs jobs;
    std::vector<JobId> ids;
    {
        JobQueue queue(1, jobs.Runner());
        ids = AddJobs(queue, 3);
        ASSERT_TRUE(jobs.WaitForStarts(1));
        auto late = NewJob();
        EXPECT_EQ(queue.Add(std::move(late)), JobQueue::Placed::Waiting);
    }
    jobs.ReleaseAll();
    ASSERT_TRUE(jobs.WaitForEnds(1));
    // The running job's thread finds the queue closed and takes nothing over.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(jobs.Started(), std::vector<JobId>{ids[0]});
}

// A front end about to end the process must know that no thread of a job runs on: what a
// thread undoes as it returns (its thread-locals here, which take their time) is done once
// JoinThreads returns, for threads that ran one job as for those that took over waiting ones.
TEST(JobQueue, JoinThreadsReturnsOnceEveryThreadHasReturned) {
    static std::atomic<int> threadsGone{0};
    struct SlowThreadEnd {
        ~SlowThreadEnd() {
            std::this_thread::sleep_for(100ms);
            ++threadsGone;
        }
    };
    static std::atomic<int> threadsUsed{0};
    JobQueue queue(3, [](std::unique_ptr<DownloadJob> job) {
        thread_local SlowThreadEnd end;
        thread_local bool counted = false;
        if (!std::exchange(counted, true)) ++threadsUsed;
        DownloadJobOutcome outcome;
        outcome.job = job->id.load();
        outcome.slot = 0;
        return outcome;
    });
    AddJobs(queue, 7);
    ASSERT_TRUE(WaitUntil([&] { return queue.Running() == 0 && queue.Waiting().empty(); }));
    queue.JoinThreads();
    EXPECT_GT(threadsUsed.load(), 0);
    EXPECT_EQ(threadsGone.load(), threadsUsed.load());
}

}  // namespace
