/*
 * Supplies the test doubles and fixtures for download-job tests. TestWindow stands in for a job's
 * window: posts and calls from job threads go into one queue that the window's own thread drains
 * in order, so status texts, finish notices, boxes and outcomes are recorded in arrival order, and
 * every getter returns a copy taken under the lock. SiteJobTest starts one demo site per suite
 * and, per test, points the settings at an output directory under temp and shortens the retry
 * wait. The helpers build jobs, read sample media, write shell scripts and read audio details
 * through ffprobe.
 */
#include "tests/jobs/job_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include "app/settings.h"
#include "net/retry_policy.h"
#include "tests/support/ffprobe.h"
#include "tools/demosite/demosite.h"

namespace jobtest {

// The window's single thread starts here and runs WindowLoop until the destructor sets m_closing.
TestWindow::TestWindow() : m_thread([this] { WindowLoop(); }) {}

TestWindow::~TestWindow() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so the loop cannot miss it between checking its condition and
        // waiting.
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TestWindow::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Status posts are dropped before being queued while takesStatus is false, so they reach
    // neither the handler nor the records.
    if (message == WM_JOB_STATUS && !takesStatus.load()) return;
    // Notified under the lock: a job's last post may be the one the test waits for, and the
    // window must not be destroyed while that notification is still being given.
    std::lock_guard<std::mutex> hold(m_lock);
    m_posted.push_back(Posted{message, wParam, lParam, {}});
    m_changed.notify_all();
}

// Blocks until the window thread has run the call, which keeps the lambda's references to the
// caller's locals valid; calling it from the window thread itself would wait forever, since that
// thread is the only one that runs queued calls.
void TestWindow::RunInTurn(std::function<void()> call) {
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posted.push_back(Posted{0, 0, 0, [&] {
                                      call();
                                      done.set_value();
                                  }});
        m_changed.notify_all();
    }
    ran.wait();
}

void TestWindow::WindowLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_closing || !m_posted.empty(); });
        // Even with m_closing set, the loop returns only once the queue is empty, so anything
        // posted before destruction is still handled.
        if (m_posted.empty()) return;
        Posted posted = std::move(m_posted.front());
        m_posted.pop_front();
        if (posted.call) {
            // Unlocked while the call runs, because the calls queued by Ask, Tell, AddJobRow and
            // ReportOutcome take m_lock themselves and std::mutex is not recursive.
            hold.unlock();
            posted.call();
            hold.lock();
            continue;
        }
        if (posted.message == WM_JOB_FINISHED) {
            // A finish notice whose data cannot be read still adds "[finished]" to m_seen but adds
            // no slot, so WaitForFinished does not count it.
            if (const auto finish = ReadJobFinish(posted.wParam, posted.lParam))
                m_finished.push_back(finish->slot);
            m_seen.push_back("[finished]");
            m_changed.notify_all();
            continue;
        }
        if (posted.message != WM_JOB_STATUS) continue;
        // The handler is copied under the lock and then called unlocked, so OnStatus can replace
        // it meanwhile and the handler can call the getters without deadlocking.
        auto handler = m_onStatus;
        hold.unlock();
        const std::optional<JobStatus> status = TakeJobStatus(posted.wParam);
        if (status && handler) handler(*status);
        hold.lock();
        if (status) {
            m_statusTexts.push_back(status->text);
            m_seen.push_back(status->text);
            m_statusOwners.push_back(status->job);
        }
    }
}

bool TestWindow::Ask(Question question, std::string_view text) {
    // Only Completion questions are recorded in m_completion and answered with openFolder; every
    // other question is answered with answerYes.
    if (question != Question::Completion) {
        RunInTurn([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            m_seen.push_back("[box] " + std::string(text));
        });
        return answerYes.load();
    }
    RunInTurn([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        m_completion.emplace_back(text);
        m_seen.push_back("[box] " + std::string(text));
    });
    return openFolder.load();
}

void TestWindow::Tell(std::string_view text) {
    RunInTurn([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.emplace_back(text);
        m_seen.push_back("[box] " + std::string(text));
    });
}

void TestWindow::AddJobRow(std::string text, int slot) {
    RunInTurn([&] {
        // A unique_lock, so the row handler runs unlocked; the row is recorded only after the
        // handler returns.
        std::unique_lock<std::mutex> hold(m_lock);
        if (auto handler = m_onRow) {
            hold.unlock();
            handler(text);
            hold.lock();
        }
        m_rows.emplace_back(std::move(text), slot);
    });
}

void TestWindow::OnRow(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_onRow = std::move(handler);
}

void TestWindow::SetQualitySelection(int) {}

void TestWindow::ReportOutcome(const DownloadJobOutcome& outcome) {
    RunInTurn([&] {
        std::lock_guard<std::mutex> hold(m_lock);
        m_outcomes.push_back(outcome);
        m_seen.push_back("[outcome]");
        // What a page's box would say of it; the job itself waits for no box.
        if (outcome.completed) {
            m_completion.emplace_back("Job completed successfully. Open the directory?");
            // The folder is recorded as opened only when openFolder says yes, as if the box had
            // been answered.
            if (openFolder.load()) m_opened.push_back(outcome.saveFolder);
        } else {
            m_messages.push_back(outcome.lastWord);
        }
    });
}

void TestWindow::Open(Place, const std::string& target) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_opened.push_back(target);
}

void TestWindow::OnStatus(std::function<void(const JobStatus&)> handler) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_onStatus = std::move(handler);
}

// Counts only finish notices with a readable slot.
bool TestWindow::WaitForFinished(std::size_t count, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, timeout, [&] { return m_finished.size() >= count; });
}

std::vector<std::string> TestWindow::Messages() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
}
std::vector<std::string> TestWindow::CompletionQuestions() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_completion;
}
std::vector<std::pair<std::string, int>> TestWindow::Rows() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_rows;
}
std::vector<int> TestWindow::FinishedSlots() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_finished;
}
std::vector<std::string> TestWindow::StatusTexts() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statusTexts;
}
std::vector<std::string> TestWindow::Seen() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_seen;
}
std::vector<DownloadJobOutcome> TestWindow::Outcomes() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_outcomes;
}
std::vector<JobId> TestWindow::StatusOwners() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statusOwners;
}
std::vector<std::string> TestWindow::OpenedFolders() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_opened;
}

void SiteJobTest::SetUpTestSuite() {
    // One server is shared by every test of the suite; SetUp clears its record before each test.
    site = new demosite::Server();
    ASSERT_TRUE(site->Start(0));
}

void SiteJobTest::TearDownTestSuite() {
    delete site;
    site = nullptr;
}

void SiteJobTest::SetUp() {
    out = temp.Path() / "out";
    std::filesystem::create_directories(out);
    g_settings.SetSavedDir(out.string());
    g_settings.Type = 1;
    g_settings.DelVideoCheck = 1;
    // Retries wait 10 ms during a test; TearDown sets the wait back to one second.
    SetRetrySecond(std::chrono::milliseconds(10));
    site->ClearRecord();
}

void SiteJobTest::TearDown() {
    SetRetrySecond(std::chrono::seconds(1));
}

DownloadJobOutcome SiteJobTest::Run(const std::string& url, TestWindow& window, int quality) {
    // The job runs on the calling thread; its finish notice may still be queued for the window
    // thread when it returns, hence the wait.
    const DownloadJobOutcome outcome = RunDownloadJob(MakeJob(url, quality, &window));
    EXPECT_TRUE(window.WaitForFinished(1));
    return outcome;
}

std::unique_ptr<DownloadJob> MakeJob(const std::string& url, int format, JobHost* window) {
    auto job = std::make_unique<DownloadJob>();
    job->url = url;
    job->format = format;
    job->pageWindow = window;
    return job;
}

std::string SampleBytes(int formatCode) {
    std::ifstream in(
        std::filesystem::path(DEMOSITE_MEDIA_DIR) / demosite::SampleFileName(formatCode),
        std::ios::binary);
    // If the file cannot be opened, both iterators compare equal and the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WriteScript(const std::filesystem::path& path, const std::string& body) {
    // The script is made executable by its owner and readable and executable by everyone else.
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    chmod(path.c_str(), 0755);
    return path.string();
}

AudioProbe ProbeAudio(const std::filesystem::path& file) {
    AudioProbe probe;
    long formatRate = 0;
    for (const auto& [key, value] :
         testsupport::FfprobeFields(file,
                                    "-select_streams a:0 -show_entries stream=codec_name,bit_rate "
                                    "-show_entries format=format_name,bit_rate")) {
        if (key == "codec_name") probe.codec = value;
        if (key == "format_name") probe.container = value;
        if (key == "bit_rate" && value != "N/A") {
            // The stream's rate comes first; the container's is the fallback.
            if (probe.bitRate == 0 && probe.container.empty()) {
                probe.bitRate = std::atol(value.c_str());
            } else {
                formatRate = std::atol(value.c_str());
            }
        }
    }
    if (probe.bitRate == 0) probe.bitRate = formatRate;
    return probe;
}

}  // namespace jobtest
