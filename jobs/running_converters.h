#pragma once

#include <string>

// The converters running right now, each with the partial output it writes, kept where a
// forced exit can reach them without allocating or locking: a fixed table of atomics.
//
// A job holds one RunningConverter around each converter it runs: from before the start (so a
// forced exit that comes while it starts still finds it) until the converter has ended but is
// not yet reaped (so its process id is still its own when it is killed).
class RunningConverter final {
public:
    explicit RunningConverter(const std::string& partialOutput);
    ~RunningConverter();  // the same as Ended()
    RunningConverter(const RunningConverter&) = delete;
    RunningConverter& operator=(const RunningConverter&) = delete;

    // False once the process is being ended: the converter must not be started.
    bool MayStart() const { return !m_refused; }
    void Started(int pid);  // the converter runs as pid, the leader of its own process group
    void Ended();           // it has ended (or never started): nothing more to do for it

private:
    int m_entry = -1;  // -1: the table was full or the path too long; a forced exit misses it
    bool m_refused = false;
};

// Ends every running converter's process group at once and removes its partial output; no
// converter starts after it. Async-signal-safe on POSIX (kill, waitid, unlink, nanosleep and
// atomics on a static table); for the path that ends the process without letting the jobs
// finish.
void EndRunningConverters();
// The same for the converters running now only; later ones may start. For a window that
// closes for good while its process may go on for a moment: the process's exit then calls
// EndRunningConverters for any converter started in between.
void EndConvertersRunningNow();
