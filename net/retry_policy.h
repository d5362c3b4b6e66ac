#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

// When a download that broke is tried again, how long it waits first, and what the status line
// says meanwhile. A break that a later try can mend (the network or a busy server) is tried
// again; one that it cannot (a missing stream, a full disk, the user's Stop) is not.

inline constexpr int kDefaultRetries = 5;
inline constexpr int kMostRetries = 10;

// Why one try of a download ended early.
struct DownloadBreak {
    platform::HttpFailure failure = platform::HttpFailure::Other;  // Other with status: HTTP
    std::uint32_t status = 0;             // the HTTP status that broke it (206: a piece that ended
                                          // short), 0 for the network or no status at all
    std::optional<long long> retryAfter;  // seconds the server asked for, when it did
    // An answer that contradicted itself (more bytes than its range or the stream holds, a
    // compressed stream that does not decode): the file starts over and the whole is asked for.
    bool brokenAnswer = false;
};

// The break that an answer with an HTTP status outside 200-299 makes, with the wait its
// Retry-After asks for.
DownloadBreak StatusBreak(const platform::HttpRequest& answer);

// True for a break that trying again can mend.
bool IsPassing(const DownloadBreak& cause);
bool IsPassingStatus(std::uint32_t status);

// The wait before retry number `retry` (1 for the first), in seconds: 1, 2, 4, 8, then 16 for
// every later one, times jitter (0.8 to 1.2, so that many clients do not come back at once).
// A Retry-After of at most 60 s replaces it; a longer one is not honoured.
double RetryWaitSeconds(int retry, const std::optional<long long>& retryAfter, double jitter);
// A jitter factor drawn evenly from 0.8 to 1.2.
double DrawJitter();

// "Connection lost, retrying (2/5) in 4 s.." and its like for the other causes.
std::string RetryText(const DownloadBreak& cause, int retry, int retries, double waitSeconds);

// The seconds a Retry-After value asks for: its delta-seconds form, or its HTTP-date form
// (IMF-fixdate) as seen at now. nullopt for anything else; 0 for a date already past.
std::optional<long long> ParseRetryAfter(std::string_view value, std::time_t now);

// "bytes FIRST-LAST/TOTAL" of a 206 answer; nullopt for any other form (an unknown total too).
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// How long a second of waiting lasts; tests shorten it. Process-wide.
void SetRetrySecond(std::chrono::milliseconds second);
std::chrono::milliseconds RetrySecond();
