// The recent speed and the time left, on byte and time series given sample by sample.
#include "jobs/transfer_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/transfer_figures.h"

namespace {

using Clock = TransferRate::Clock;
using std::chrono::milliseconds;

// A stretch of a transfer: bytes arrive at rate for duration, one sample every step.
struct Stretch {
    int durationMs;
    double bytesPerSecond;
    int stepMs = 100;
};
// Sizes lie half a second of the expected speed short of a whole number of seconds left, so the
// rounding up is tested without hanging on the last digit of the speed.
struct RateCase {
    std::string name;
    std::vector<Stretch> stretches;
    int askAtMs;                       // when the speed is asked for, from the first sample
    std::uint64_t size;                // 0: unknown length
    std::optional<double> speed;       // expected bytes per second
    std::optional<std::int64_t> left;  // expected seconds left
    std::optional<int> startOverAtStretch =
        std::nullopt;  // before this stretch, the count starts from 0
};

// Feeds the stretches one after the other, from 0 bytes at time 0.
TransferRate Feed(const RateCase& c, Clock::time_point origin) {
    TransferRate rate;
    double bytes = 0;
    int at = 0;
    rate.Add(0, origin);
    for (std::size_t i = 0; i < c.stretches.size(); ++i) {
        if (c.startOverAtStretch && *c.startOverAtStretch == static_cast<int>(i)) {
            bytes = 0;
            rate.Add(0, origin + milliseconds(at));
        }
        const Stretch& s = c.stretches[i];
        for (int t = s.stepMs; t <= s.durationMs; t += s.stepMs) {
            bytes += s.bytesPerSecond * s.stepMs / 1000.0;
            rate.Add(static_cast<std::uint64_t>(bytes), origin + milliseconds(at + t));
        }
        at += s.durationMs;
    }
    return rate;
}

const std::vector<RateCase> kCases = {
    {"steady", {{10000, 102400}}, 10000, 102400 * 10 + 102400 * 19 / 2, 102400.0, 10},
    // The average since the start is near 512 KB/s; the last five seconds ran at 10 KB/s.
    {"fast then slow",
     {{5000, 1024000}, {5000, 10240}},
     10000,
     1024000 * 5 + 10240 * 5 + 10240 * 119 / 2,
     10240.0,
     60},
    {"slow then fast",
     {{20000, 10240}, {6000, 1024000}},
     26000,
     10240 * 20 + 1024000 * 6 + 1024000 * 5 / 2,
     1024000.0,
     3},
    // Half of the window saw bytes: half the speed.
    {"stops midway through the window",
     {{8000, 102400}, {2500, 0}},
     10500,
     102400 * 8 + 51200 * 19 / 2,
     51200.0,
     10},
    // Nothing for longer than the window: no speed to forecast with, and never a division by 0.
    {"stalled", {{4000, 102400}}, 12000, 102400 * 8, 0.0, std::nullopt},
    {"stalled after one sample", {}, 3000, 4096, 0.0, std::nullopt},
    {"too early to say", {{600, 102400}}, 600, 102400, std::nullopt, std::nullopt},
    {"unknown length", {{6000, 102400}}, 6000, 0, 102400.0, std::nullopt},
    {"complete", {{3000, 102400}}, 9000, 102400 * 3, 0.0, 0},
    {"past 100 hours is no forecast",
     {{6000, 10}},
     6000,
     10ULL * 1024 * 1024 * 1024,
     10.0,
     std::nullopt},
    // A sample every millisecond, merged as they come, still gives the speed of the stretch.
    {"dense samples", {{8000, 204800, 1}}, 8000, 204800 * 8 + 204800 * 3 / 2, 204800.0, 2},
    // Bursts a second apart: counted as if spread evenly between them.
    {"one burst a second",
     {{8000, 102400, 1000}},
     8000,
     102400 * 8 + 102400 * 59 / 2,
     102400.0,
     30},
    // The count starting over forgets the history: the new pace, not the old one.
    {"started over",
     {{6000, 1024000}, {3000, 20480}},
     9000,
     20480 * 3 + 20480 * 13 / 2,
     20480.0,
     7,
     1},
    {"started over a moment ago",
     {{6000, 1024000}, {500, 20480}},
     6500,
     1024000,
     std::nullopt,
     std::nullopt,
     1},
};

TEST(TransferRate, RecentSpeedAndTimeLeftOnSeries) {
    const Clock::time_point origin = Clock::time_point() + std::chrono::hours(1);
    for (const RateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TransferRate rate = Feed(c, origin);
        const std::optional<double> speed = rate.BytesPerSecond(origin + milliseconds(c.askAtMs));
        ASSERT_EQ(speed.has_value(), c.speed.has_value());
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, *c.speed * 0.03 + 1.0);
        }
        EXPECT_EQ(SecondsLeft(rate.Received(), c.size, speed), c.left);
    }
}

TEST(TransferRate, TimeLeftEdges) {
    struct Edge {
        std::uint64_t received, total;
        std::optional<double> speed;
        std::optional<std::int64_t> left;
    };
    const Edge edges[] = {
        {0, 1000, 100.0, 10},
        {1, 1000, 100.0, 10},           // 9.99 s: rounded up, never "0 s" while bytes remain
        {1000, 1000, std::nullopt, 0},  // done, whatever the speed
        {1200, 1000, 0.0, 0},           // more than announced: nothing is left to wait for
        {0, 1000, 0.0, std::nullopt},
        {0, 1000, -5.0, std::nullopt},
        {0, 1000, std::nullopt, std::nullopt},
        {0, 0, 100.0, std::nullopt},
        {0, UINT64_MAX, 1e9, std::nullopt},
        {0, 359999, 1.0, 359999},  // a second short of 100 hours
        {0, 360000, 1.0, std::nullopt},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << e.received << " of " << e.total);
        EXPECT_EQ(SecondsLeft(e.received, e.total, e.speed), e.left);
    }
}

TEST(TransferRate, AskingBeforeTheLastSampleCountsFromIt) {
    const Clock::time_point origin = Clock::time_point() + std::chrono::hours(1);
    TransferRate rate;
    for (int t = 0; t <= 3000; t += 100)
        rate.Add(static_cast<std::uint64_t>(t) * 100, origin + milliseconds(t));
    EXPECT_NEAR(*rate.BytesPerSecond(origin), 100000.0, 1.0);
    EXPECT_FALSE(TransferRate().BytesPerSecond(origin).has_value());
}

TEST(TransferFigures, Texts) {
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},
        {32666, "31.9 KB"},  {1048524, "1023.9 KB"},  {1048550, "1.0 MB"},
        {4194304, "4.0 MB"}, {1288490189, "1.20 GB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text);

    const std::pair<double, const char*> speeds[] = {
        {0.0, "0.0 KB/s"},       {5427.2, "5.3 KB/s"},      {1048000.0, "1023.4 KB/s"},
        {1048540.0, "1.0 MB/s"}, {13002342.4, "12.4 MB/s"},
    };
    for (const auto& [speed, text] : speeds) EXPECT_EQ(SpeedText(speed), text);

    const std::pair<std::optional<std::int64_t>, const char*> times[] = {
        {std::nullopt, "--"}, {0, "0:00"},       {42, "0:42"},         {185, "3:05"},
        {3599, "59:59"},      {7805, "2:10:05"}, {359999, "99:59:59"},
    };
    for (const auto& [seconds, text] : times) EXPECT_EQ(TimeLeftText(seconds), text);
}

}  // namespace
