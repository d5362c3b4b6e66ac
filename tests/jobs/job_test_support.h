#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/host.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "net/web_grab.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/demosite.h"

namespace jobtest {

// The page as a job sees it: posted messages and blocking calls are handled in the order they
// come on a window thread of its own (one status entry per 1184, taken with TakeJobStatus, as
// the real front ends do); the blocking calls are answered at once.
class TestWindow final : public JobHost {
public:
    TestWindow();
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool Ask(Question question, std::string_view text) override;
    void Tell(std::string_view text) override;
    void AddJobRow(std::string text, int slot) override;
    void SetQualitySelection(int index) override;
    void Open(Place place, const std::string& target) override;
    void ReportOutcome(const DownloadJobOutcome& outcome) override;

    // Runs on the window thread for every status entry taken.
    void OnStatus(std::function<void(const JobStatus&)> handler);
    // Runs on the window thread when a job adds its row, while the job waits for it: its files
    // are reserved, its download has not started.
    void OnRow(std::function<void(const std::string&)> handler);
    // Waits until count finish messages have been handled; false after the time-out.
    bool WaitForFinished(std::size_t count,
                         std::chrono::seconds timeout = std::chrono::seconds(60));

    std::vector<std::string> Messages() const;
    std::vector<std::string> CompletionQuestions() const;
    std::vector<std::pair<std::string, int>> Rows() const;
    std::vector<int> FinishedSlots() const;
    std::vector<std::string> StatusTexts() const;
    std::vector<std::string> OpenedFolders() const;
    // The outcomes the jobs reported, in order.
    std::vector<DownloadJobOutcome> Outcomes() const;
    // Everything the window saw, in order: status texts as they are, "[box] " and the text of
    // each message or question, "[outcome]" for each reported outcome, "[finished]" for each
    // finish message.
    std::vector<std::string> Seen() const;
    // The jobs whose status entries the window took, one per entry.
    std::vector<JobId> StatusOwners() const;

    std::atomic<bool> answerYes{false};
    std::atomic<bool> openFolder{false};
    std::atomic<bool> takesStatus{true};  // false: 1184 messages are dropped unanswered

private:
    struct Posted {
        unsigned message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        std::function<void()> call;  // a blocking call of a job, run in turn
    };
    void WindowLoop();
    void RunInTurn(std::function<void()> call);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Posted> m_posted;
    bool m_closing = false;
    std::function<void(const JobStatus&)> m_onStatus;
    std::function<void(const std::string&)> m_onRow;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_completion;
    std::vector<std::pair<std::string, int>> m_rows;
    std::vector<int> m_finished;
    std::vector<std::string> m_statusTexts;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_seen;
    std::vector<JobId> m_statusOwners;
    std::vector<DownloadJobOutcome> m_outcomes;
    std::thread m_thread;
};

// A job for the watch page at url in the given format, reporting to window.
std::unique_ptr<DownloadJob> MakeJob(const std::string& url, int format, JobHost* window);

// A suite against one local video site. Each test saves into a fresh folder "out", as the video
// kind with the video kept, with retry waits of 10 ms and the site's record of requests empty.
class SiteJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs one job to its end, reporting to window (6: the video kind's "Best Available").
    DownloadJobOutcome Run(const std::string& url, TestWindow& window, int quality = 6);

    static inline demosite::Server* site = nullptr;
    testsupport::TempFolder temp;
    std::filesystem::path out;
};

// The bytes of the local site's sample media for a format code.
std::string SampleBytes(int formatCode);

// Writes an executable shell script (a stand-in converter) and returns its path.
std::string WriteScript(const std::filesystem::path& path, const std::string& body);

// "codec_name,bit_rate" of the first audio stream as ffprobe reports it; empty on failure.
struct AudioProbe {
    std::string codec;
    std::string container;
    long bitRate = 0;
};
AudioProbe ProbeAudio(const std::filesystem::path& file);

}  // namespace jobtest
