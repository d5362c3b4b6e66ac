#pragma once

#include <atomic>
#include <cstdint>

// One budget of bytes per second that every download of the process draws from together
// (melodrift-cli --limit-rate): a token bucket shared by the jobs' threads. A download that
// takes more than the budget holds waits before it reads on; the transfer library reads no
// further meanwhile, so the network slows down with it. No limit until one is set.

// 0: no limit. Set before the downloads start.
void SetDownloadRateLimit(std::uint64_t bytesPerSecond);

// Counts bytes that arrived and, past the budget, waits until they are paid for; returns at
// once when stop holds a value other than 0, or becomes so.
void PayForDownload(std::uint64_t bytes, const std::atomic<std::int32_t>& stop);
