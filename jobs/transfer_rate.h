#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

// The speed of a transfer over its last few seconds. The average since the start hides a
// download that has slowed down or stopped; a window of recent seconds shows it. Times are
// passed in, so that the figures depend on nothing but the samples.
class TransferRate final {
public:
    using Clock = std::chrono::steady_clock;
    // How far back the speed looks.
    static constexpr Clock::duration kWindow = std::chrono::seconds(5);
    // Less history than this says nothing yet about the speed.
    static constexpr Clock::duration kShortestSpan = std::chrono::seconds(1);
    // A transfer that has had no byte for this long has stalled: long enough to ride out a
    // server's pauses between chunks, short enough that the user is not left guessing for the
    // minute a broken connection takes to time out.
    static constexpr Clock::duration kStallAfter = std::chrono::seconds(5);

    // bytes: received so far, counted from the start of the transfer, at the time given. Fewer
    // bytes than before mean the transfer started over: what came before is forgotten.
    void Add(std::uint64_t bytes, Clock::time_point at);
    void Reset() {
        m_samples.clear();
        m_lastArrival.reset();
    }

    // Bytes per second over the window that ends at now: 0 when nothing arrived in it (a
    // stall), empty while there is less than kShortestSpan of history.
    std::optional<double> BytesPerSecond(Clock::time_point now) const;
    // Bytes received so far (0 before any sample).
    std::uint64_t Received() const { return m_samples.empty() ? 0 : m_samples.back().bytes; }
    // Whole seconds since the last byte arrived, once that is kStallAfter or more; empty while
    // bytes keep coming and before the first sample.
    std::optional<std::int64_t> StalledSeconds(Clock::time_point now) const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t bytes;
    };
    // The bytes received by the time given, read off the samples on either side of it.
    double BytesAt(Clock::time_point at) const;

    // Oldest first; the first lies at or before the window's start once there is that much
    // history. Samples closer together than a tenth of a second are merged, so a fast transfer
    // keeps no more than a few dozen.
    std::deque<Sample> m_samples;
    std::optional<Clock::time_point> m_lastArrival;  // when the byte count last grew
};

// Whole seconds (rounded up) until total bytes are in, at bytesPerSecond; empty when the length
// (total 0) or the speed is unknown, when nothing arrives, and when the forecast reaches 100 hours,
// which at such a speed is no forecast at all.
std::optional<std::int64_t> SecondsLeft(std::uint64_t received, std::uint64_t total,
                                        std::optional<double> bytesPerSecond);
