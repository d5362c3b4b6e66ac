/*
 * Decides what follows a broken download: StatusBreak turns an error answer and its Retry-After
 * into a DownloadBreak, IsPassing says whether that break deserves another try, RetryWaitSeconds
 * sets the wait from the retry count, Retry-After and a jitter from DrawJitter, and RetryText
 * words it for the status line. Content-Range values and HTTP dates are parsed here too, and the
 * length of one retry second is held in an atomic that any thread may read.
 */
#include "net/retry_policy.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Back-off doubles from 1 s and stops at 16 s; a Retry-After above 60 s is ignored rather than
// shortened, and the back-off is used instead. The jitter spreads waits by up to 20% either way.
constexpr double kLongestBackOff = 16.0;
constexpr long long kLongestRetryAfter = 60;
constexpr double kJitter = 0.2;

// Milliseconds one retry second lasts; WaitBeforeRetry multiplies its seconds by it.
std::atomic<long long> g_retrySecondMs{1000};

std::optional<std::uint64_t> WholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end) return std::nullopt;
    return value;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), as timegm would count.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    // Counting years from March puts the leap day last. Trace 1970-01-01: year 1969, era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since 1970.
std::optional<long long> ParseHttpDate(std::string_view text) {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT")
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        return WholeNumber(text.substr(at, length));
    };
    const std::size_t month = kMonths.find(text.substr(8, 3));
    const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2),
               minute = number(20, 2), second = number(23, 2);
    // Only the fixed 29-character form gets here, and the weekday is not checked. find may match
    // across two names ("nFe" at 2), so only offsets that are multiples of 3 count: "Nov" at 30
    // gives month 30 / 3 + 1 = 11.
    if (month == std::string_view::npos || month % 3 != 0 || !day || !year || !hour || !minute ||
        !second || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' ||
        text[22] != ':' || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const long long days =
        DaysFromCivil(static_cast<long long>(*year), static_cast<unsigned>(month / 3 + 1),
                      static_cast<unsigned>(*day));
    return days * 86400 + static_cast<long long>(*hour * 3600 + *minute * 60 + *second);
}

std::string CauseText(const DownloadBreak& cause) {
    // A broken answer is named before any status; status 0 falls through to the transport failure.
    if (cause.brokenAnswer) return "Broken answer, starting over";
    const std::string status = std::to_string(cause.status);
    switch (cause.status) {
        case 206:
            return "Only a part of the stream came";
        case 429:
        case 503:
            return "Server busy (HTTP " + status + ")";
        case 408:
        case 504:
            return "Server timed out (HTTP " + status + ")";
        case 500:
        case 502:
            return "Server error (HTTP " + status + ")";
        default:
            break;
    }
    switch (cause.failure) {
        case platform::HttpFailure::Connect:
            return "Cannot reach the server";
        case platform::HttpFailure::TimedOut:
            return "Connection stalled";
        default:
            return "Connection lost";
    }
}

}  // namespace

DownloadBreak StatusBreak(const platform::HttpRequest& answer) {
    DownloadBreak cause{platform::HttpFailure::Other, answer.StatusCode(), std::nullopt};
    if (const auto after = answer.Header("Retry-After"))
        cause.retryAfter = ParseRetryAfter(*after, std::time(nullptr));
    return cause;
}

bool IsPassingStatus(std::uint32_t status) {
    switch (status) {
        case 206:  // a piece that ended short of the stream's end: the rest is asked for
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        default:
            return false;
    }
}

bool IsPassing(const DownloadBreak& cause) {
    if (cause.brokenAnswer) return true;
    // A break with a status is judged on that status alone; one without passes only for a failed
    // connect, a broken connection or a stall, so a disk error (Other) does not.
    if (cause.status != 0) return IsPassingStatus(cause.status);
    return cause.failure == platform::HttpFailure::Connect ||
           cause.failure == platform::HttpFailure::Broken ||
           cause.failure == platform::HttpFailure::TimedOut;
}

double RetryWaitSeconds(int retry, const std::optional<long long>& retryAfter, double jitter) {
    // A usable Retry-After is taken as it is, with no jitter.
    if (retryAfter && *retryAfter >= 0 && *retryAfter <= kLongestRetryAfter)
        return static_cast<double>(*retryAfter);
    // Retry 1 waits 1 s, 2 waits 2, 3 waits 4, 4 waits 8 and every later one 16; with jitter 1.1,
    // retry 3 waits 4.4 s. Clamping the retry first keeps ldexp's exponent small and treats 0 or
    // less as 1.
    const double backOff = std::min(std::ldexp(1.0, std::clamp(retry, 1, 16) - 1), kLongestBackOff);
    return backOff * std::clamp(jitter, 1.0 - kJitter, 1.0 + kJitter);
}

double DrawJitter() {
    // One generator per thread, seeded once, so threads draw without sharing its state.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(1.0 - kJitter, 1.0 + kJitter)(generator);
}

std::string RetryText(const DownloadBreak& cause, int retry, int retries, double waitSeconds) {
    char text[160];
    // The text is cut to 159 characters; a wait of 4.4 s shows as "in 4 s".
    std::snprintf(text, sizeof text, "%s, retrying (%d/%d) in %lld s..", CauseText(cause).c_str(),
                  retry, retries, std::llround(waitSeconds));
    return text;
}

std::optional<long long> ParseRetryAfter(std::string_view value, std::time_t now) {
    value = Trimmed(value);
    if (const auto seconds = WholeNumber(value)) {
        // Capped at 2^40 so the cast to long long stays in range.
        return static_cast<long long>(std::min<std::uint64_t>(*seconds, 1ULL << 40));
    }
    const auto date = ParseHttpDate(value);
    if (!date) return std::nullopt;
    // A date already past gives 0, not a negative wait.
    return std::max(0LL, *date - static_cast<long long>(now));
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = Trimmed(value);
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = WholeNumber(value.substr(0, dash));
    const auto last = WholeNumber(value.substr(dash + 1, slash - dash - 1));
    const auto total = WholeNumber(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

void SetRetrySecond(std::chrono::milliseconds second) {
    g_retrySecondMs = second.count();
}

std::chrono::milliseconds RetrySecond() {
    return std::chrono::milliseconds(g_retrySecondMs.load());
}
