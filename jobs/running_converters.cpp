#include "jobs/running_converters.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cstring>

#include "jobs/download_job.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

// Bytes of a partial output's UTF-8 path, its end included; a longer one is not tracked.
constexpr std::size_t kPathCapacity = 4096;

// An entry's life: free -> claimed (path being written) -> starting (no process yet) ->
// running (pid set) -> free; or, once the process is being ended, -> ending for good.
enum State : int { kFree, kClaimed, kStarting, kRunning, kEnding };

struct Entry {
    std::atomic<int> state{kFree};
    std::atomic<int> pid{0};
    char path[kPathCapacity] = {};
};

// One converter per job at most.
std::array<Entry, kMaxJobs> g_entries;
std::atomic<bool> g_ending{false};

// A converter that is being started gets this long to show its process id to a forced exit.
constexpr long kStartGraceNanoseconds = 500'000'000;
constexpr long kStartPollNanoseconds = 5'000'000;

void EndOne(Entry& entry) {
    for (long waited = 0; waited < kStartGraceNanoseconds; waited += kStartPollNanoseconds) {
        const int state = entry.state.load();
        if (state != kClaimed && state != kStarting) break;
        const timespec pause{0, kStartPollNanoseconds};
        nanosleep(&pause, nullptr);
    }
    int running = kRunning;
    if (!entry.state.compare_exchange_strong(running, kEnding)) return;
    const int pid = entry.pid.load();
    if (pid <= 0) return;
    // Its job's thread may be waiting for it as well; it is reaped there.
    platform::EndChildNow(pid);
    platform::RemoveFileNow(entry.path);
}

}  // namespace

RunningConverter::RunningConverter(const std::string& partialOutput) {
    if (partialOutput.size() < kPathCapacity) {
        for (int index = 0; index < kMaxJobs; ++index) {
            int expected = kFree;
            if (!g_entries[index].state.compare_exchange_strong(expected, kClaimed)) continue;
            std::memcpy(g_entries[index].path, partialOutput.c_str(), partialOutput.size() + 1);
            g_entries[index].pid.store(0);
            g_entries[index].state.store(kStarting);
            m_entry = index;
            break;
        }
    }
    // Claimed before this look: the ending walk, which starts after the flag is set, sees it.
    m_refused = g_ending.load();
}

RunningConverter::~RunningConverter() {
    Ended();
}

void RunningConverter::Started(int pid) {
    if (m_entry < 0) return;
    g_entries[m_entry].pid.store(pid);
    int starting = kStarting;
    g_entries[m_entry].state.compare_exchange_strong(starting, kRunning);
}

void RunningConverter::Ended() {
    if (m_entry < 0) return;
    // An entry that the ending walk has taken stays its own until the process is gone.
    for (int state : {kStarting, kRunning}) {
        if (g_entries[m_entry].state.compare_exchange_strong(state, kFree)) break;
    }
    m_entry = -1;
}

void EndConvertersRunningNow() {
    for (Entry& entry : g_entries) EndOne(entry);
}

void EndRunningConverters() {
    g_ending.store(true);
    EndConvertersRunningNow();
}
