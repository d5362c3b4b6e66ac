#include "app/trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>

namespace {

// Set once before the jobs start, so read without a lock.
TraceSink g_sink;
std::atomic<bool> g_tracing{false};
thread_local std::uint64_t t_job = 0;

// Query keys whose values let whoever reads them act as the user.
constexpr std::array<std::string_view, 10> kSecretKeys = {
    "sig",  "signature", "token", "access_token", "key",
    "auth", "password",  "pass",  "secret",       "session",
};

bool IsSecretKey(std::string_view key) {
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kSecretKeys.begin(), kSecretKeys.end(), lower) != kSecretKeys.end();
}

}  // namespace

void SetTraceSink(TraceSink sink) {
    g_tracing = false;
    g_sink = std::move(sink);
    g_tracing = static_cast<bool>(g_sink);
}

bool Tracing() {
    return g_tracing.load(std::memory_order_relaxed);
}

void Trace(std::string_view line) {
    if (!Tracing()) return;
    try {
        g_sink(t_job, std::string(line));
    } catch (...) {
        // A line that cannot be told is no reason for the work to fail.
    }
}

TraceJob::TraceJob(std::uint64_t job) : m_before(t_job) {
    t_job = job;
}

TraceJob::~TraceJob() {
    t_job = m_before;
}

std::string AddressForLog(std::string_view address) {
    std::string shown(address);
    // scheme://user:password@host/...: everything between the scheme and the "@" of the
    // authority.
    if (const std::size_t scheme = shown.find("://"); scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = shown.find_first_of("/?#", start);
        const std::size_t at = shown.rfind('@', end == std::string::npos ? shown.size() : end);
        if (at != std::string::npos && at >= start) shown.replace(start, at - start, "***");
    }
    const std::size_t query = shown.find('?');
    if (query == std::string::npos) return shown;
    const std::size_t fragment = shown.find('#', query);
    std::string result = shown.substr(0, query + 1);
    const std::string_view rest = std::string_view(shown).substr(
        query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
    for (std::size_t from = 0; from <= rest.size();) {
        std::size_t to = rest.find('&', from);
        if (to == std::string::npos) to = rest.size();
        const std::string_view pair = rest.substr(from, to - from);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && IsSecretKey(pair.substr(0, equals))) {
            result.append(pair.substr(0, equals + 1)).append("***");
        } else {
            result.append(pair);
        }
        if (to < rest.size()) result += '&';
        from = to + 1;
    }
    if (fragment != std::string::npos) result.append(shown.substr(fragment));
    return result;
}
