// The grabber's status queue: what the window gets, in which order, and how many messages it is
// sent, both step by step and with a producer and a window on two threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/web_grab.h"
#include "tests/net/draining_window.h"

namespace {

// Keeps posted messages for the test to hand back one by one.
struct RecordingWindow final : NotifyTarget {
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        EXPECT_EQ(message, WM_JOB_STATUS);
        EXPECT_EQ(lParam, 0);
        wParams.push_back(wParam);
    }
    std::vector<std::uintptr_t> wParams;
};

// Answers every recorded message as the page does (one PopStatus each) until none is left.
std::vector<StatusEntry> AnswerAll(RecordingWindow& window, std::size_t& answered) {
    std::vector<StatusEntry> taken;
    while (answered < window.wParams.size()) {
        auto& grab = *reinterpret_cast<CWebGrab*>(window.wParams[answered++]);
        StatusEntry entry;
        if (grab.PopStatus(entry)) taken.push_back(entry);
    }
    return taken;
}

void SetWindow(CWebGrab& grab, NotifyTarget* window) {
    grab.m_hNotifyWnd = window;
}

TEST(StatusQueue, KeepsTextsInOrderAndOnlyTheNewestWaitingProgress) {
    CWebGrab grab;
    grab.PostStatus("first");
    grab.PostProgress("p1", 1);
    grab.PostProgress("p2", 2);
    grab.PostStatus("second");
    grab.PostProgress("p3", 3);
    grab.PostProgress("p4", 4);

    std::vector<StatusEntry> taken;
    StatusEntry entry;
    while (grab.PopStatus(entry)) taken.push_back(entry);

    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].kind, 0);
    EXPECT_EQ(taken[0].text, "first");
    EXPECT_EQ(taken[0].bytes, 0u);
    EXPECT_EQ(taken[1].kind, 1);
    EXPECT_EQ(taken[1].text, "p2");
    EXPECT_EQ(taken[1].bytes, 2u);
    EXPECT_EQ(taken[2].text, "second");
    EXPECT_EQ(taken[3].text, "p4");
    EXPECT_EQ(taken[3].bytes, 4u);
    EXPECT_EQ(grab.QueuePeak(), 4u);
}

TEST(StatusQueue, ProgressAlreadyTakenIsNotReplaced) {
    CWebGrab grab;
    grab.PostProgress("p1", 1);
    StatusEntry entry;
    ASSERT_TRUE(grab.PopStatus(entry));
    grab.PostProgress("p2", 2);
    ASSERT_TRUE(grab.PopStatus(entry));
    EXPECT_EQ(entry.text, "p2");
    EXPECT_FALSE(grab.PopStatus(entry));
    EXPECT_EQ(entry.text, "p2");  // an empty queue leaves the out value alone
}

TEST(StatusQueue, OneMessageOnItsWayAndEveryEntryReached) {
    CWebGrab grab;
    RecordingWindow window;
    SetWindow(grab, &window);

    grab.PostStatus("a");
    grab.PostStatus("b");
    grab.PostStatus("c");
    ASSERT_EQ(window.wParams.size(), 1u);  // the others wait for the first to be answered
    EXPECT_EQ(window.wParams[0], reinterpret_cast<std::uintptr_t>(&grab));

    std::size_t answered = 0;
    const auto taken = AnswerAll(window, answered);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].text, "a");
    EXPECT_EQ(taken[1].text, "b");
    EXPECT_EQ(taken[2].text, "c");
    EXPECT_EQ(window.wParams.size(), 3u);  // one per entry, none left over

    grab.PostStatus("d");  // the queue ran dry, so the next entry is announced at once
    EXPECT_EQ(window.wParams.size(), 4u);
    EXPECT_EQ(AnswerAll(window, answered).size(), 1u);
}

TEST(StatusQueue, MessageAfterClearStatusFindsNothingAndChangesNothing) {
    CWebGrab grab;
    RecordingWindow window;
    SetWindow(grab, &window);
    grab.PostStatus("dropped");
    grab.ClearStatus();
    EXPECT_EQ(window.wParams.size(), 1u);  // clearing posts nothing

    std::size_t answered = 0;
    EXPECT_TRUE(AnswerAll(window, answered).empty());
    StatusEntry entry;
    entry.text = "untouched";
    EXPECT_FALSE(grab.PopStatus(entry));
    EXPECT_EQ(entry.text, "untouched");

    grab.PostStatus("next");
    const auto taken = AnswerAll(window, answered);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "next");
}

// A window that never answers its message (it went away) does not silence the grabber for the
// next transfer, which starts with ClearStatus; a late answer to the old message does no harm.
TEST(StatusQueue, LostMessageDoesNotSilenceTheNextTransfer) {
    CWebGrab grab;
    RecordingWindow gone;
    SetWindow(grab, &gone);
    grab.PostStatus("never taken");
    grab.PostStatus("never announced");
    ASSERT_EQ(gone.wParams.size(), 1u);

    grab.ClearStatus();
    RecordingWindow window;
    SetWindow(grab, &window);
    grab.PostStatus("a");
    grab.PostStatus("b");
    ASSERT_EQ(window.wParams.size(), 1u);

    std::size_t lateAnswer = 0;
    const auto early = AnswerAll(gone, lateAnswer);  // the old message arrives after all
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].text, "a");
    std::size_t answered = 0;
    const auto taken = AnswerAll(window, answered);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "b");
    StatusEntry entry;
    EXPECT_FALSE(grab.PopStatus(entry));
}

TEST(StatusQueue, WithoutWindowEntriesWaitSilentlyUntilCleared) {
    CWebGrab grab;
    grab.PostStatus("a");
    grab.PostProgress("b", 1);
    {
        CAutoLock lock(grab.m_csQueue);
        EXPECT_EQ(grab.m_queue.size(), 2u);
    }
    grab.ClearStatus();
    StatusEntry entry;
    EXPECT_FALSE(grab.PopStatus(entry));

    // A window given later is announced the next entry and reaches it.
    RecordingWindow window;
    SetWindow(grab, &window);
    grab.PostStatus("c");
    std::size_t answered = 0;
    const auto taken = AnswerAll(window, answered);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "c");
}

TEST(StatusQueue, PoolHoldsThirtyDistinctIdleGrabbers) {
    ASSERT_EQ(g_webGrabPool.size(), 30u);
    for (auto& grab : g_webGrabPool) {
        EXPECT_EQ(grab.m_lStop.load(), 0);
        EXPECT_EQ(grab.m_lBusy.load(), 0);
        EXPECT_EQ(grab.m_hNotifyWnd.load(), nullptr);
        EXPECT_EQ(grab.m_pSession, nullptr);
    }
    EXPECT_NE(&g_webGrabPool[0], &g_webGrabPool[29]);
}

// A job thread floods the queue while the window's thread drains it: every text arrives in
// order, progress only moves forward and ends on the last value, and never more than one
// message waits in the window's queue.
TEST(StatusQueue, ProducerAndWindowOnTwoThreads) {
    constexpr int kProgress = 200000;
    constexpr int kTextEvery = 1000;
    CWebGrab grab;
    {
        DrainingWindow window;
        SetWindow(grab, &window);
        std::thread job([&] {
            for (int i = 1; i <= kProgress; ++i) {
                grab.PostProgress("progress", static_cast<std::uint64_t>(i));
                if (i % kTextEvery == 0) grab.PostStatus(std::to_string(i));
            }
            grab.PostStatus("done");
        });
        job.join();
        window.WaitIdle();

        const auto entries = window.Entries();
        std::vector<std::string> texts;
        std::uint64_t lastBytes = 0;
        for (const auto& entry : entries) {
            if (entry.kind == 0) {
                texts.push_back(entry.text);
            } else {
                EXPECT_GT(entry.bytes, lastBytes);
                lastBytes = entry.bytes;
            }
        }
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(kProgress / kTextEvery + 1));
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            EXPECT_EQ(texts[i], std::to_string((i + 1) * kTextEvery));
        }
        EXPECT_EQ(texts.back(), "done");
        EXPECT_EQ(lastBytes, static_cast<std::uint64_t>(kProgress));
        EXPECT_LE(window.MaxWaiting(), 1u);
        EXPECT_EQ(window.Posted(), entries.size());
        // Progress entries never pile up: at most one waits between two texts.
        EXPECT_LE(grab.QueuePeak(), 2u * (kProgress / kTextEvery) + 2);
        SetWindow(grab, nullptr);
    }
}

}  // namespace
