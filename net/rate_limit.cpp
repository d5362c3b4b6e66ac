#include "net/rate_limit.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// What a wait may be cut into, so that a Stop is seen soon.
constexpr auto kLongestNap = std::chrono::milliseconds(50);

std::atomic<std::uint64_t> g_rate{0};
std::mutex g_lock;
// The bucket: bytes that may still arrive without a wait; below 0, bytes that already came
// and are paid for by waiting. It holds at most a tenth of a second's budget, so that a pause
// does not turn into a burst.
double g_balance = 0;
Clock::time_point g_filledAt{};

}  // namespace

void SetDownloadRateLimit(std::uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_rate = bytesPerSecond;
    g_balance = 0;
    g_filledAt = Clock::now();
}

void PayForDownload(std::uint64_t bytes, const std::atomic<std::int32_t>& stop) {
    const std::uint64_t rate = g_rate.load(std::memory_order_relaxed);
    if (rate == 0) return;
    Clock::time_point paidAt;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const Clock::time_point now = Clock::now();
        const double perSecond = static_cast<double>(rate);
        g_balance =
            std::min(g_balance + Seconds(now - g_filledAt).count() * perSecond, perSecond / 10);
        g_filledAt = now;
        g_balance -= static_cast<double>(bytes);
        // Every taker's debt is added up: later ones wait for the earlier ones' bytes too, so
        // the jobs together keep to the rate.
        paidAt = now + std::chrono::duration_cast<Clock::duration>(
                           Seconds(std::max(0.0, -g_balance) / perSecond));
    }
    while (stop.load() == 0) {
        const Clock::time_point now = Clock::now();
        if (now >= paidAt) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(kLongestNap, paidAt - now));
    }
}
