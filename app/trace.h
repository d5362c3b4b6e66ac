#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The engine's account of its work in detail, for a front end that shows it (melodrift-cli
// --verbose): each request's address and answer, the converter's command line. Off, and
// costing nothing but a check, until a front end sets a sink. Lines carry the job they are
// about: the one whose thread told them (0 for work of no job's).

// Called on the thread that did the work; it must not block for long.
using TraceSink = std::function<void(std::uint64_t job, const std::string& line)>;

// Set before any job starts; an empty sink turns tracing off.
void SetTraceSink(TraceSink sink);
bool Tracing();
void Trace(std::string_view line);

// The job the calling thread works for, while the scope lasts.
class TraceJob final {
public:
    explicit TraceJob(std::uint64_t job);
    ~TraceJob();
    TraceJob(const TraceJob&) = delete;
    TraceJob& operator=(const TraceJob&) = delete;

private:
    std::uint64_t m_before;
};

// An address as a log may show it: a user name and password in it, and the values of query
// keys that carry credentials (signatures, tokens, keys), are replaced by "***".
std::string AddressForLog(std::string_view address);
