#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A child program started from an argument vector (never through a shell), with no console
// of its own: its input is the null device, its output goes to the null device or, when asked,
// into a buffer of ours; it gets its own process group so that a terminal's interrupt key
// reaches only us, and it inherits no descriptors of ours. It dies with us, however we end
// (killed outright included): on Linux when the thread that started it ends, so a child is
// waited for on the thread that started it; on Windows when the process ends.
namespace platform {

class ChildProcess final {
public:
    // What is kept of a child's captured output: its start and its end. The rest is read and
    // dropped, so a chatty child can neither block on a full pipe nor fill our memory.
    static constexpr std::size_t kOutputLimit = 64 * 1024;
    static constexpr std::size_t kOutputTailLimit = 4 * 1024;

    ChildProcess() = default;
    ~ChildProcess();  // reaps a child that was started but not waited for
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // program: a path (relative paths are taken from the current folder, not from
    // workingFolder), or a bare name looked up in PATH. arguments[0] is the program's own name.
    // captureOutput: the child's standard output and error both go into Output().
    // False when the program cannot be started; ErrorText() then says why.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder, bool captureOutput = false);

    // For the next Start: the child gets this open file as its descriptor 3 (POSIX; a file
    // from ChildOutputFile::Native). Windows passes nothing: the child opens files by name.
    void PassFile(std::intptr_t native) { m_passedFile = native; }

    int Pid() const { return m_pid; }

    // Collects the captured output until the child has ended, and leaves it unreaped: until
    // Wait(), its process id (and group) cannot be taken by another process.
    void AwaitEnd();

    // Waits, with no time-out, until the child ends, and reaps it. Its exit status, or -1 when
    // it was ended by a signal or never started.
    int Wait();

    const std::string& Output() const { return m_output; }  // its first kOutputLimit bytes
    const std::string& OutputTail() const {
        return m_outputTail;
    }  // its last kOutputTailLimit bytes
    const std::string& ErrorText() const { return m_errorText; }

private:
    void Collect();
    void Keep(const char* data, std::size_t size);  // a piece of output, as the limits allow
    void TrimTail();
    void CloseOutput();

    int m_pid = -1;
    std::intptr_t m_passedFile = -1;
#ifdef _WIN32
    void* m_process = nullptr;     // its HANDLE: while open, m_pid cannot name another process
    void* m_outputRead = nullptr;  // HANDLE of our end of the output pipe
#else
    int m_outputRead = -1;
#endif
    std::string m_output;
    std::string m_outputTail;
    std::string m_errorText;
};

// Ends at once the child with this process id (on POSIX, its whole process group) and returns
// when it has gone. It stays unreaped for the ChildProcess that started it, so that the id
// names it until then. For a forced exit: locks nothing and allocates nothing (async-signal-
// safe on POSIX).
void EndChildNow(int pid);

}  // namespace platform
