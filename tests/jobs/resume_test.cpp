// Jobs whose download breaks: tried again and continued where it broke, stopped while they
// wait, and continued from the part an earlier run left. The local video site over loopback,
// real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "net/retry_policy.h"
#include "tests/jobs/job_test_support.h"
#include "tests/support/request_header.h"
#include "tools/demosite/demosite.h"

namespace fs = std::filesystem;
using jobtest::TestWindow;

namespace {

using namespace std::chrono_literals;

constexpr const char* kCompleted = "Job completed successfully. Open the directory?";
constexpr const char* kCanceled = "Download canceled by user.";
constexpr int kBestVideo = 6;  // the video kind's "Best Available": takes whatever is offered

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

class ResumeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = new demosite::Server();
        ASSERT_TRUE(site->Start(0));
    }
    static void TearDownTestSuite() {
        delete site;
        site = nullptr;
    }

    void SetUp() override {
        out = temp.Path() / "out";
        fs::create_directories(out);
        g_settings.SetSavedDir(out.string());
        g_settings.Type = 1;
        g_settings.DelVideoCheck = 1;
        SetRetrySecond(10ms);
        site->ClearRecord();
    }
    void TearDown() override { SetRetrySecond(1s); }

    // A video of the sample in format 18 whose media address carries mediaQuery.
    std::string AddVideo(const std::string& id, const std::string& mediaQuery) {
        demosite::Video video;
        video.id = id;
        video.title = "Resumed";
        video.formats = {18};
        video.mediaQuery = mediaQuery;
        site->AddVideo(video);
        return site->WatchUrl(id);
    }

    DownloadJobOutcome Run(const std::string& url, TestWindow& window) {
        const DownloadJobOutcome outcome = RunDownloadJob(jobtest::MakeJob(url, kBestVideo, &window));
        EXPECT_TRUE(window.WaitForFinished(1));
        return outcome;
    }

    // The Range header of each download request of the media ("(missing)" where none was sent).
    std::vector<std::string> MediaRanges() const {
        std::vector<std::string> ranges;
        for (const auto& request : site->Requests()) {
            if (request.target.starts_with("/videoplayback")) {
                ranges.push_back(testsupport::RequestHeader(request, "Range"));
            }
        }
        return ranges;
    }

    static inline demosite::Server* site = nullptr;
    testsupport::TempFolder temp;
    fs::path out;
};

// The header query's answer is the download's first try: it breaks after 20000 bytes, and the
// retry asks for the rest. The row and the status line say so.
TEST_F(ResumeTest, ABrokenDownloadIsContinuedAndTheFileIsExact) {
    TestWindow window;
    const DownloadJobOutcome outcome = Run(AddVideo("reset-once", "reset=20000&fail_first=1"), window);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(Contains(window.StatusTexts(), "Connection lost, retrying (1/5) in 1 s.."));
    const std::vector<std::string> ranges = MediaRanges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back(), "bytes=20000-");
    EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
    EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
}

// A Stop while the job waits for its next try ends the job at once with the cancel message.
TEST_F(ResumeTest, StopDuringAWaitCancelsAtOnce) {
    SetRetrySecond(1s);  // a real 30 s wait that only the Stop can cut short
    TestWindow window;
    window.OnStatus([](const JobStatus& status) {
        if (status.text.find(", retrying (") != std::string::npos) StopJob(status.job);
    });
    const auto started = std::chrono::steady_clock::now();
    const DownloadJobOutcome outcome = Run(AddVideo("busy", "status=503&retry_after=30&fail_first=1"), window);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(window.Messages(), std::vector<std::string>{kCanceled});
    EXPECT_TRUE(Contains(window.StatusTexts(), "Server busy (HTTP 503), retrying (1/5) in 30 s.."));
    EXPECT_EQ(MediaRanges().size(), 1u);  // the header query, whose answer the download took
    EXPECT_TRUE(FilesIn(out).empty());    // nothing arrived, so no part holds the name
}

}  // namespace
