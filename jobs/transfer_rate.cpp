/*
 * Keeps a short history of (time, byte count) samples and reads a speed off it. Add appends or
 * merges samples and drops those older than the window. BytesPerSecond then divides the bytes
 * since the window's start, interpolated by BytesAt, by the span. StalledSeconds goes by when the
 * count last grew.
 */
#include "jobs/transfer_rate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kSampleSpacing = std::chrono::milliseconds(100);
constexpr double kLongestForecast = 100.0 * 3600.0;

double Seconds(TransferRate::Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

}  // namespace

void TransferRate::Add(std::uint64_t bytes, Clock::time_point at) {
    if (!m_samples.empty() && bytes < m_samples.back().bytes) Reset();
    // Time never runs back; a sample that claims it does counts as taken with the last one.
    if (!m_samples.empty() && at < m_samples.back().at) at = m_samples.back().at;
    // A repeated count leaves the arrival time alone, so a stall keeps counting up.
    if (m_samples.empty() || bytes > m_samples.back().bytes) m_lastArrival = at;

    const std::size_t count = m_samples.size();
    // The newest sample slides forward until it lies 100 ms past the one before it: with samples
    // at 0 and 50 ms, one at 80 ms replaces the second, and one at 120 ms is appended.
    if (count >= 2 && at - m_samples[count - 2].at < kSampleSpacing) {
        m_samples.back() = {at, bytes};
    } else {
        m_samples.push_back({at, bytes});
    }
    while (m_samples.size() >= 2 && m_samples[1].at <= at - kWindow) m_samples.pop_front();
}

double TransferRate::BytesAt(Clock::time_point at) const {
    const Sample* before = &m_samples.front();
    for (const Sample& sample : m_samples) {
        if (sample.at > at) {
            // Bytes arrive in between: count them as if they came at an even pace.
            const double share = Seconds(at - before->at) / Seconds(sample.at - before->at);
            return static_cast<double>(before->bytes) +
                   share * static_cast<double>(sample.bytes - before->bytes);
        }
        before = &sample;
    }
    return static_cast<double>(before->bytes);
}

std::optional<double> TransferRate::BytesPerSecond(Clock::time_point now) const {
    if (m_samples.empty()) return std::nullopt;
    // A now earlier than the last sample is moved up to it, so the span is never negative.
    now = std::max(now, m_samples.back().at);
    // With less than kWindow of history, the span starts at the first sample.
    const Clock::time_point start = std::max(now - kWindow, m_samples.front().at);
    const Clock::duration span = now - start;
    if (span < kShortestSpan) return std::nullopt;
    return (static_cast<double>(Received()) - BytesAt(start)) / Seconds(span);
}

std::optional<std::int64_t> TransferRate::StalledSeconds(Clock::time_point now) const {
    if (!m_lastArrival || now - *m_lastArrival < kStallAfter) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(now - *m_lastArrival).count();
}

std::optional<std::int64_t> SecondsLeft(std::uint64_t received, std::uint64_t total,
                                        std::optional<double> bytesPerSecond) {
    if (total == 0) return std::nullopt;
    if (received >= total) return 0;
    // The negated comparison also turns away a NaN speed, not only zero or a negative one.
    if (!bytesPerSecond || !(*bytesPerSecond > 0.0)) return std::nullopt;
    // Rounded up: 10 bytes left at 4 bytes per second gives 3.
    const double seconds = std::ceil(static_cast<double>(total - received) / *bytesPerSecond);
    if (seconds >= kLongestForecast) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}
