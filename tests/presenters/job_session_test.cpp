// The job session, the one gateway between a front end and its download jobs: real jobs against
// the local video site, with a stand-in front end whose thread is the test's own.
#include "presenters/job_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "net/retry_policy.h"
#include "presenters/grid_model.h"
#include "presenters/saved_jobs.h"
#include "presenters/window_close.h"
#include "tests/support/closed_port.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/demosite.h"

namespace {

using namespace std::chrono_literals;

// The front end's thread: work posted to it runs when the test pumps.
class TestThread final : public WindowThread {
public:
    bool Post(std::function<void()> work) override {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_work.push_back(std::move(work));
        }
        m_changed.notify_all();
        return true;
    }
    bool Call(std::function<void()> work) override {
        if (std::this_thread::get_id() == m_owner) {
            work();
            return true;
        }
        std::promise<void> done;
        Post([&] {
            work();
            done.set_value();
        });
        done.get_future().get();
        return true;
    }

    // Runs posted work until done() holds; false when it still does not after a generous while.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock<std::mutex> hold(m_lock);
            // Looks again now and then: some of what is waited for comes on other threads.
            if (!m_changed.wait_for(hold, 10ms, [this] { return !m_work.empty(); })) {
                if (std::chrono::steady_clock::now() > until) return done();
                continue;
            }
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            hold.unlock();
            work();
        }
        return true;
    }

private:
    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
};

// Boxes answered No, each noted; with hold, a box stays open until Release.
class TestPrompts final : public JobPrompts {
public:
    bool Ask(JobId, Question, std::string_view text) override {
        Note("[ask] " + std::string(text));
        Wait();
        return false;
    }
    void Tell(JobId, std::string_view text) override {
        Note("[tell] " + std::string(text));
        Wait();
    }
    void Wait() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_released.wait(hold, [this] { return !m_hold; });
    }
    void Hold() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_hold = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_hold = false;
        }
        m_released.notify_all();
    }
    void Open(JobId, Place, const std::string& target) override { Note("[open] " + target); }
    std::vector<std::string> Boxes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_boxes;
    }

private:
    void Note(std::string text) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_boxes.push_back(std::move(text));
    }
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_hold = false;
    std::vector<std::string> m_boxes;
};

// What a listener heard, in order.
struct Heard final : SessionListener {
    void OnJobAdded(const JobAdded& added) override {
        events.push_back(added.waiting ? "waiting" : "added");
        addedJobs.push_back(added.job);
    }
    void OnJobRow(const JobRow& row) override { events.push_back("row " + row.title); }
    void OnStatus(const JobStatus& status) override {
        if (status.kind == JobStatus::Kind::Last) events.push_back("last " + status.Shown());
        if (status.transfer) transfers.push_back(*status.transfer);
    }
    void OnConcluded(const DownloadJobOutcome& outcome) override {
        events.push_back("concluded " + outcome.lastWord);
    }
    void OnEnded(const JobEnded& end) override {
        events.push_back("ended");
        ended.push_back(end);
    }
    void OnWaitingDropped(JobId job) override {
        events.push_back("dropped");
        dropped.push_back(job);
    }

    std::vector<std::string> events;
    std::vector<JobId> addedJobs;
    std::vector<JobEnded> ended;
    std::vector<JobId> dropped;
    std::vector<TransferFigures> transfers;
};

// The grid fed by the session, as a window feeds it.
struct GridFeed final : SessionListener {
    explicit GridFeed(GridModel& grid) : grid(grid) {}
    void OnJobAdded(const JobAdded& added) override {
        if (added.fromLink)
            grid.AddLink(added.job, added.url, added.kind, added.quality, added.waiting);
    }
    void OnJobRow(const JobRow& row) override { grid.AddJob(row.job, row.title, row.request); }
    void OnStatus(const JobStatus& status) override { grid.ApplyStatus(status); }
    void OnEnded(const JobEnded& ended) override { grid.End(ended.finish); }
    void OnWaitingDropped(JobId job) override { grid.CancelWaiting(job); }
    GridModel& grid;
};

class JobSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = new demosite::Server();
        demosite::Video slow;
        slow.id = "slow";
        slow.title = "Slow Stream";
        slow.formats = {18};
        slow.mediaQuery = "rate=4000";
        site->AddVideo(slow);
        ASSERT_TRUE(site->Start(0));
    }
    static void TearDownTestSuite() {
        delete site;
        site = nullptr;
    }
    void SetUp() override {
        out = temp.Path() / "out";
        std::filesystem::create_directories(out);
        g_settings.DelVideoCheck = 1;
        SetRetrySecond(10ms);
    }
    void TearDown() override { SetRetrySecond(1s); }

    JobSession::Request Video(const std::string& id) {
        return {site->WatchUrl(id), 6, 1, out.string()};  // the video kind's "Best Available"
    }
    // The video kind's "1080p", which the demo video lacks: the format choice offers 720p.
    JobSession::Request Lower(const std::string& id) {
        JobSession::Request request = Video(id);
        request.quality = 4;
        return request;
    }
    bool AllEnded(JobSession& session) {
        return thread->PumpUntil(
            [&] { return session.Unfinished() == 0 && session.Running() == 0; });
    }

    static inline demosite::Server* site = nullptr;
    testsupport::TempFolder temp;
    std::filesystem::path out;
    std::shared_ptr<TestThread> thread = std::make_shared<TestThread>();
    std::shared_ptr<TestPrompts> prompts = std::make_shared<TestPrompts>();
};

// A job's end says how it ended, with the cause a step told, whatever its wording.
TEST_F(JobSessionTest, EveryEndCarriesItsCause) {
    struct Case {
        const char* name;
        std::string url;
        JobEnd end;
        CauseKind cause;
        std::string causeStart;
    };
    const Case cases[] = {
        {"completed", site->WatchUrl("demo"), JobEnd::Completed, CauseKind::None, ""},
        {"an error page for the stream", site->WatchUrl("media-404"), JobEnd::Failed,
         CauseKind::Server, "The server answered with HTTP status 404"},
        {"no server at all",
         "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/watch?v=demo",
         JobEnd::Failed, CauseKind::Connection, ""},
        {"a stream that is no video", site->WatchUrl("media-not-video"), JobEnd::Failed,
         CauseKind::Content, "The server sent no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSession session(thread, prompts);
        Heard heard;
        session.AddListener(heard);
        JobSession::Request request = Video("demo");
        request.url = c.url;
        request.retries = 0;
        ASSERT_EQ(session.Add(request), JobQueue::Placed::Started);
        ASSERT_TRUE(AllEnded(session));
        ASSERT_EQ(heard.ended.size(), 1u);
        const JobEnded& end = heard.ended.front();
        EXPECT_EQ(end.outcome.end, c.end);
        EXPECT_EQ(end.finish.completed, c.end == JobEnd::Completed);
        EXPECT_EQ(end.cause.kind, c.cause)
            << end.cause.text << ::testing::PrintToString(heard.events);
        EXPECT_TRUE(end.cause.text.starts_with(c.causeStart)) << end.cause.text;
        EXPECT_EQ(c.cause == CauseKind::None, end.cause.text.empty()) << end.cause.text;
        // The last word and the outcome come before the end; the row shows the cause after it.
        ASSERT_GE(heard.events.size(), 4u);
        EXPECT_EQ(heard.events.back(), "ended");
        EXPECT_EQ(heard.events[heard.events.size() - 2], "concluded " + end.outcome.lastWord);
        EXPECT_EQ(
            heard.events[heard.events.size() - 3],
            "last " + end.outcome.lastWord + (end.cause.text.empty() ? "" : " " + end.cause.text));
        EXPECT_EQ(heard.events[0], "added");
        if (c.end == JobEnd::Completed) {
            EXPECT_EQ(end.finish.files, end.outcome.files);
            ASSERT_FALSE(end.finish.files.empty());
            EXPECT_TRUE(std::filesystem::exists(end.finish.files.front()));
            EXPECT_FALSE(heard.transfers.empty());
        }
        EXPECT_EQ(session.Find(end.finish.job), nullptr);  // nothing kept of it past its end
    }
}

// Past the running limit jobs wait, first come first served; the grid's Stop takes a waiting
// one out, and stopping all takes out the rest before the running ones are stopped.
TEST_F(JobSessionTest, WaitingJobsAreTakenOutWithoutRunning) {
    JobSession session(thread, prompts, 2);
    Heard heard;
    session.AddListener(heard);
    for (int job = 0; job < 4; ++job) session.Add(Video("slow"));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"added", "added", "waiting", "waiting"}));
    EXPECT_EQ(session.Queue().Waiting(),
              (std::vector<JobId>{heard.addedJobs[2], heard.addedJobs[3]}));
    ASSERT_TRUE(session.Find(heard.addedJobs[2])->waiting);

    EXPECT_TRUE(session.CancelWaiting(heard.addedJobs[2]));
    EXPECT_FALSE(session.CancelWaiting(heard.addedJobs[2]));  // taken out already
    EXPECT_FALSE(session.CancelWaiting(heard.addedJobs[0]));  // it runs: only Stop reaches it
    EXPECT_EQ(heard.dropped, std::vector<JobId>{heard.addedJobs[2]});
    EXPECT_EQ(session.Unfinished(), 3u);

    // Both running ones download before they are stopped.
    ASSERT_TRUE(thread->PumpUntil([&] {
        return session.Transfer(heard.addedJobs[0]) && session.Transfer(heard.addedJobs[1]);
    }));
    session.StopAll();
    EXPECT_EQ(heard.dropped, (std::vector<JobId>{heard.addedJobs[2], heard.addedJobs[3]}));
    ASSERT_TRUE(AllEnded(session));
    ASSERT_EQ(heard.ended.size(), 2u);
    for (const JobEnded& end : heard.ended) {
        EXPECT_EQ(end.outcome.end, JobEnd::Canceled);
        EXPECT_FALSE(end.outcome.keptPart.empty());
    }
    EXPECT_TRUE(session.Queue().Waiting().empty());
}

// The close protocol as a front end drives it: the waiting job goes, the running one stops
// within the wait and ends without a box, and nobody needs to be asked.
TEST_F(JobSessionTest, ClosingStopsEveryJobQuietly) {
    JobSession session(thread, prompts, 1);
    Heard heard;
    session.AddListener(heard);
    session.Add(Video("slow"));
    session.Add(Video("slow"));
    ASSERT_TRUE(
        thread->PumpUntil([&] { return session.Transfer(heard.addedJobs[0]).has_value(); }));

    session.BeginClose();
    EXPECT_TRUE(session.IsClosing());
    EXPECT_EQ(heard.dropped, std::vector<JobId>{heard.addedJobs[1]});
    session.WaitToClose(5s);
    EXPECT_FALSE(session.NeedsQuestion());
    ASSERT_EQ(heard.ended.size(), 1u);
    EXPECT_EQ(heard.ended.front().outcome.lastWord, "Download canceled by user.");
    EXPECT_TRUE(prompts->Boxes().empty());
    session.FinishClose();
}

// Closing asks before anything stops, with the numbers; after Yes the jobs stop, and the list
// kept then brings the waiting link back as a waiting link and the stopped job as a row that
// continues from its part.
TEST_F(JobSessionTest, CloseAsksFirstAndTheListComesBack) {
    const std::string list = (temp.Path() / "downloads.list").string();
    std::vector<JobId> rowJobs;
    {
        JobSession session(thread, prompts, 1);
        GridModel grid(session);
        GridFeed feed(grid);
        session.AddListener(feed);
        session.Add(Video("slow"));
        session.Add(Video("slow"));
        ASSERT_TRUE(thread->PumpUntil(
            [&] { return grid.RowCount() == 2 && session.Transfer(grid.Row(0).job).has_value(); }));

        WindowClose close(session, grid);
        EXPECT_EQ(close.Question(), CloseQuestionText(1, 1));
        // Asking changed nothing: both jobs are still there.
        EXPECT_EQ(session.Unfinished(), 2u);
        EXPECT_EQ(close.Finish(list, 20s), "");
        EXPECT_EQ(session.Running(), 0);
        EXPECT_EQ(session.Unfinished(), 0u);
        EXPECT_TRUE(prompts->Boxes().empty());
        session.RemoveListener(feed);
    }
    const LoadedJobs loaded = LoadJobList(list);
    ASSERT_EQ(loaded.problem, "");
    ASSERT_EQ(loaded.jobs.size(), 2u);
    EXPECT_EQ(loaded.jobs[0].state, SavedJob::State::Unfinished);
    EXPECT_EQ(loaded.jobs[0].title, "Slow Stream.mp4");
    EXPECT_EQ(loaded.jobs[1].state, SavedJob::State::Waiting);
    EXPECT_EQ(loaded.jobs[1].url, site->WatchUrl("slow"));
    EXPECT_TRUE(std::filesystem::exists(out / "Slow Stream.mp4.part"));

    JobSession session(thread, prompts, 1);
    GridModel grid(session);
    GridFeed feed(grid);
    session.AddListener(feed);
    RestoreJobs(loaded.jobs, grid, session);
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_TRUE(grid.Row(0).ended);
    EXPECT_TRUE(grid.CanDownloadAgain(0));
    EXPECT_FALSE(grid.Row(1).ended);
    EXPECT_EQ(grid.Row(1).url, site->WatchUrl("slow"));
    EXPECT_EQ(session.Unfinished(), 1u);  // the link is in the queue again, and starts
    session.StopAll();
    ASSERT_TRUE(AllEnded(session));
    session.RemoveListener(feed);
}

// While the session closes a job's question answers No without a box. A job that is still at
// work when the wait is over (its box is open) needs the question; after No, closing is off.
TEST_F(JobSessionTest, AJobThatOutlastsTheWaitNeedsTheQuestion) {
    JobSession session(thread, prompts);
    Heard heard;
    session.AddListener(heard);
    session.BeginClose();
    std::atomic<bool> answered{false};
    std::thread asking([host = session.Host(), &answered] {
        EXPECT_FALSE(host->Ask(Question::Choice, "held"));
        answered = true;
    });
    session.WaitToClose(0ms);
    EXPECT_TRUE(thread->PumpUntil([&] { return answered.load(); }));  // its round trip
    asking.join();
    session.CancelClose();
    EXPECT_FALSE(session.IsClosing());
    EXPECT_TRUE(prompts->Boxes().empty());

    prompts->Hold();
    session.StartNow(Lower("demo"));
    ASSERT_TRUE(thread->PumpUntil([&] { return !prompts->Boxes().empty(); }));
    session.BeginClose();
    session.WaitToClose(50ms);
    EXPECT_TRUE(session.NeedsQuestion());
    session.CancelClose();
    prompts->Release();
    ASSERT_TRUE(AllEnded(session));
    EXPECT_EQ(prompts->Boxes(),
              std::vector<std::string>{"[ask] This format is not available. Try 720p quality?"});
}

// Links ask nothing, not even for a lower quality, and no job holds its place for a box at its
// end: a batch past the running limit runs to its end with nobody there. The Main page's own
// job still asks its question while it works, and only its end has a box (the front end's).
TEST_F(JobSessionTest, LinksAskNothingAndNoBoxHoldsTheQueue) {
    prompts->Hold();  // a box that opened would never be answered
    JobSession session(thread, prompts, 2);
    Heard heard;
    session.AddListener(heard);
    JobSession::Request broken = Video("no-map");
    broken.retries = 0;
    for (const JobSession::Request& link :
         {Lower("demo"), Video("demo"), broken, Lower("demo"), Video("demo"), Lower("demo")})
        session.Add(link);
    ASSERT_TRUE(AllEnded(session));
    EXPECT_TRUE(prompts->Boxes().empty());
    ASSERT_EQ(heard.ended.size(), 6u);
    int completed = 0;
    for (const JobEnded& end : heard.ended) {
        EXPECT_TRUE(end.fromLink);
        completed += end.outcome.completed ? 1 : 0;
    }
    EXPECT_EQ(completed, 5);

    heard.ended.clear();
    ASSERT_EQ(session.StartNow(Lower("demo")), JobQueue::Placed::Started);
    ASSERT_TRUE(thread->PumpUntil([&] { return !prompts->Boxes().empty(); }));
    prompts->Release();  // No: the job ends without the lower quality
    ASSERT_TRUE(AllEnded(session));
    ASSERT_EQ(heard.ended.size(), 1u);
    EXPECT_FALSE(heard.ended.front().fromLink);
    EXPECT_EQ(heard.ended.front().outcome.end, JobEnd::Failed);
    EXPECT_EQ(heard.ended.front().cause.text, "The video is not offered in the quality asked for");
    EXPECT_EQ(prompts->Boxes(),
              std::vector<std::string>{"[ask] This format is not available. Try 720p quality?"});
}

// A job may outlive its session: its host then answers No and shows nothing, and never hangs.
TEST_F(JobSessionTest, TheHostOutlivesItsSession) {
    JobHost* host = nullptr;
    {
        JobSession session(thread, prompts);
        host = session.Host();
    }
    EXPECT_FALSE(host->Ask(Question::Choice, "anybody there?"));
    host->Tell("nobody will see this");
    host->AddJobRow("Nowhere.mp4", 3);
    host->Post(WM_JOB_STATUS, 0, 0);
    EXPECT_TRUE(prompts->Boxes().empty());
}

}  // namespace
