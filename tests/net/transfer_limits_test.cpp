// Every wait of a transfer ends: the stall rule, the limit on the response head, the overall
// limit of short replies, and the user's Stop, against the local site's slow and silent
// servers. The limits are shortened here; what is checked is which rule ends the transfer and
// that a Stop ends it long before any limit would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/rate_limit.h"
#include "net/web_grab.h"
#include "platform/http.h"
#include "tests/support/full_backlog.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/demosite.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTimedOut = "The server timed out: nothing came for ";
constexpr const char* kPageStart = "Analyse the video page, please wait..";
constexpr const char* kDownloadStart = "Analysis completed successfully. Now start downloading..";
constexpr const char* kDownloadDone =
    "Download completed, Converting audio.. Please wait for a few minutes.";

std::vector<std::string> TakeTexts(CWebGrab& grab) {
    std::vector<std::string> texts;
    StatusEntry entry;
    while (grab.PopStatus(entry)) texts.push_back(entry.text);
    return texts;
}

class TransferLimitsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start()); }
    void TearDown() override { platform::SetHttpTimeouts({}); }
    std::string Url(const std::string& target) const { return site.BaseUrl() + target; }

    demosite::Server site;
};

// Which rule ends a transfer from each kind of slow server. 30 s stands for "not this rule":
// the case must end by the other one, long before.
struct LimitCase {
    const char* name;
    const char* target;
    std::chrono::milliseconds stall, head, overall;
    bool opens;             // the headers came in
    std::size_t bodyBytes;  // what Read handed out
    bool readFails;         // the body ended in a failure
    bool overallLimitPassed;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class LimitRule : public TransferLimitsTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitRule, EndsTheTransfer) {
    const LimitCase& c = GetParam();
    platform::SetHttpTimeouts({.connect = 30s, .stall = c.stall, .head = c.head});
    platform::HttpSession session("Melodrift");
    std::string error;
    auto request = session.Open(Url(c.target), error, {.overall = c.overall});
    ASSERT_EQ(request != nullptr, c.opens) << error;
    if (!request) {
        EXPECT_TRUE(error.starts_with(kTimedOut)) << error;
        return;
    }
    std::size_t total = 0;
    char buffer[4096];
    std::ptrdiff_t count = 0;
    while ((count = request->Read(buffer, sizeof buffer)) > 0)
        total += static_cast<std::size_t>(count);
    EXPECT_EQ(total, c.bodyBytes);
    EXPECT_EQ(count < 0, c.readFails);
    if (c.readFails) {
        EXPECT_TRUE(request->ErrorText().starts_with(kTimedOut)) << request->ErrorText();
    }
    EXPECT_EQ(request->OverallLimitPassed(), c.overallLimitPassed);
}

INSTANTIATE_TEST_SUITE_P(
    SlowServers, LimitRule,
    testing::Values(
        // Each header line is news to the stall rule; only the limit on the whole head ends it.
        LimitCase{"TrickledHeadEndsAtTheHeadLimit", "/bytes?size=10&trickle_head=100", 30s, 1s, 0ms,
                  false, 0, false, false},
        LimitCase{"SilentServerEndsAtTheHeadLimit", "/bytes?size=10&hang=1", 30s, 1s, 0ms, false, 0,
                  false, false},
        LimitCase{"SilentServerEndsByTheStallRule", "/bytes?size=10&hang=1", 1s, 30s, 0ms, false, 0,
                  false, false},
        LimitCase{"TrickledHeadEndsAtTheOverallLimit", "/bytes?size=10&trickle_head=100", 30s, 30s,
                  1s, false, 0, false, false},
        // Once the head is in, the head limit is done with: a body may take as long as it keeps
        // coming, and ends by the stall rule when it stops.
        LimitCase{"TrickledBodyOutlastsTheHeadLimit", "/bytes?size=30&trickle=50", 1s, 1s, 0ms,
                  true, 30, false, false},
        LimitCase{"StalledBodyEndsByTheStallRule", "/bytes?size=100000&stall=3000", 1s, 30s, 0ms,
                  true, 3000, true, false},
        LimitCase{"TrickledBodyEndsAtTheOverallLimit", "/bytes?size=1000&trickle=2000", 30s, 30s,
                  1s, true, 0, true, true}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A watch page must come in full within the page limit, however steadily it trickles: past it
// the fetch ends for good, naming the limit, and is not tried again.
TEST_F(TransferLimitsTest, PageThatTricklesEndsAtThePageLimit) {
    platform::SetHttpTimeouts({.connect = 30s, .stall = 30s, .head = 30s, .page = 1s});
    CWebGrab grab;
    std::string page = "left over";
    EXPECT_FALSE(grab.FetchPage(nullptr, Url("/page?size=20&trickle=200"), page, kDefaultRetries));
    EXPECT_TRUE(page.empty());
    const auto texts = TakeTexts(grab);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The video page did not arrive in full within 1 s.");
    EXPECT_EQ(site.Requests().size(), 1u);

    // The limit is the page's: a stream may take as long as it keeps coming.
    testsupport::TempFolder temp;
    const fs::path file = temp.Path() / "slow.bin";
    EXPECT_TRUE(grab.DownloadToFile(nullptr, Url("/bytes?size=20&trickle=100"), file.string(),
                                    "Melodrift"));
    EXPECT_EQ(fs::file_size(file), 20u);
    // And a page that keeps to it is not cut short.
    platform::SetHttpTimeouts({.connect = 30s, .stall = 30s, .head = 30s, .page = 30s});
    EXPECT_TRUE(grab.FetchPage(nullptr, Url("/page?size=20&trickle=100"), page, kDefaultRetries));
    EXPECT_EQ(page.size(), 20u);
}

// A rate limit holds the network back from the first second, not only on average: a fast
// server's stream must not arrive in one burst that the download then sleeps off.
TEST_F(TransferLimitsTest, RateLimitHoldsBackTheFirstSecond) {
    constexpr std::uint64_t kRate = 256 * 1024;
    SetDownloadRateLimit(kRate);
    testsupport::TempFolder temp;
    const fs::path file = temp.Path() / "limited.bin";
    CWebGrab grab;
    std::uintmax_t arrived = 0;
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (site.Requests().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(1s);
        std::error_code error;
        arrived = fs::file_size(file, error);
        grab.m_lStop = 1;
    });
    grab.DownloadToFile(nullptr, Url("/bytes?size=67108864"), file.string(), "Melodrift");
    watcher.join();
    SetDownloadRateLimit(0);
    // About a second's worth, with room for a slow start of the watcher; a burst of the
    // transport's reads would be tens of megabytes.
    EXPECT_LT(arrived, 4 * kRate) << arrived << " bytes in about a second at " << kRate << " B/s";
}

// A Stop ends a transfer wherever it waits. Every limit is 30 s, so only the Stop can end these
// within the test's few seconds; the measured latency is reported by bench/stop_latency.sh.
struct StopCase {
    const char* name;
    const char* target;  // on the local site, or on a port whose connections never complete
    bool neverConnects;
    bool download;                   // DownloadToFile, else FetchPage
    bool result;                     // what the operation returns
    std::vector<std::string> texts;  // every status text: no error text besides the Stop
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuring : public TransferLimitsTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopDuring, EndsTheTransferAtOnceAndQuietly) {
    const StopCase& c = GetParam();
    platform::SetHttpTimeouts({.connect = 30s, .stall = 30s, .head = 30s});
    testsupport::FullBacklog unconnectable;
    ASSERT_GT(unconnectable.Port(), 0);
    testsupport::TempFolder temp;
    const std::string url = c.neverConnects ? unconnectable.Url(c.target) : Url(c.target);

    CWebGrab grab;
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        // Once the transfer waits where the case says, or a moment after it began.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        if (!c.neverConnects) {
            while (site.Requests().empty() && !done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(300ms);
        grab.m_lStop = 1;
    });
    const auto started = std::chrono::steady_clock::now();
    bool result = false;
    if (c.download) {
        result =
            grab.DownloadToFile(nullptr, url, (temp.Path() / "stopped.bin").string(), "Melodrift");
    } else {
        std::string page;
        result = grab.FetchPage(nullptr, url, page);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    stopper.join();
    RecordProperty(
        "ended_after_ms",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

    EXPECT_EQ(result, c.result);
    EXPECT_LT(took, 20s);  // far below the 30 s that any limit would have taken
    const auto texts = TakeTexts(grab);
    ASSERT_GE(texts.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(texts[i], c.texts[i]);
    for (std::size_t i = c.texts.size(); i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].starts_with("Downloading..") || texts[i] == kDownloadDone) << texts[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StopDuring,
    testing::Values(
        StopCase{"Connect", "/watch?v=demo", true, false, false, {kPageStart}},
        StopCase{"SilentServer", "/watch?v=demo&hang=1", false, false, false, {kPageStart}},
        StopCase{"TrickledHead",
                 "/bytes?size=10&trickle_head=100",
                 false,
                 true,
                 false,
                 {kDownloadStart}},
        // The body had begun: the download counts as stopped, as after any chunk.
        StopCase{
            "StalledBody", "/bytes?size=100000&stall=3000", false, true, true, {kDownloadStart}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
