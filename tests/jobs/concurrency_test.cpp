// Thirty jobs at once hold thirty different pool objects; a thirty-first finds none and ends
// without a trace. Runs under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "net/web_grab.h"
#include "tests/jobs/job_test_support.h"
#include "tools/demosite/demosite.h"

namespace {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(JobConcurrency, ThirtyJobsHoldThirtySlotsAndAThirtyFirstFindsNone) {
    demosite::Server site;
    ASSERT_TRUE(site.Start(0));
    // Slow enough that no job can finish before all thirty are running, even under a sanitizer.
    demosite::Video crawl;
    crawl.id = "crawl";
    crawl.title = "Crawl";
    crawl.formats = {18};
    crawl.mediaQuery = "rate=2000";
    site.AddVideo(crawl);
    testsupport::TempFolder temp;
    g_settings.SetSavedDir((temp.Path() / "out").string());
    g_settings.Type = 1;  // the video kind: the point here is the slots, not the converter
    jobtest::TestWindow window;

    for (int i = 0; i < kMaxJobs; ++i)
        ASSERT_TRUE(StartDownloadJob(jobtest::MakeJob(site.WatchUrl("crawl"), 6, &window)));
    ASSERT_TRUE(
        WaitUntil([] { return g_nActiveJobs.load() == kMaxJobs; }, std::chrono::seconds(30)));

    jobtest::TestWindow lateWindow;
    const DownloadJobOutcome late =
        RunDownloadJob(jobtest::MakeJob(site.WatchUrl("demo"), 6, &lateWindow));
    EXPECT_EQ(late.slot, -1);
    EXPECT_FALSE(late.completed);
    EXPECT_EQ(g_nActiveJobs.load(), kMaxJobs);

    // Every job is told to stop, as the close request does, once it is downloading.
    ASSERT_TRUE(
        WaitUntil([&] { return window.Rows().size() == kMaxJobs; }, std::chrono::seconds(60)));
    for (CWebGrab& grabber : g_webGrabPool) grabber.m_lStop.exchange(1);
    ASSERT_TRUE(window.WaitForFinished(kMaxJobs, std::chrono::seconds(120)));
    ASSERT_TRUE(WaitUntil([] { return g_nActiveJobs.load() == 0; }, std::chrono::seconds(10)));

    std::vector<int> finished = window.FinishedSlots();
    std::sort(finished.begin(), finished.end());
    std::vector<int> everySlot(kMaxJobs);
    for (int i = 0; i < kMaxJobs; ++i) everySlot[i] = i;
    EXPECT_EQ(finished, everySlot);
    std::set<int> rowSlots;
    for (const auto& row : window.Rows()) rowSlots.insert(row.second);
    EXPECT_EQ(rowSlots.size(), static_cast<std::size_t>(kMaxJobs));
    for (const std::string& message : window.Messages())
        EXPECT_EQ(message, "Download canceled by user.");
    EXPECT_EQ(window.Messages().size(), static_cast<std::size_t>(kMaxJobs));
    for (const CWebGrab& grabber : g_webGrabPool) EXPECT_EQ(grabber.m_lBusy.load(), 0);

    EXPECT_TRUE(lateWindow.FinishedSlots().empty());
    EXPECT_TRUE(lateWindow.Messages().empty());
    EXPECT_TRUE(lateWindow.Rows().empty());
}

}  // namespace
