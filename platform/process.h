#pragma once

#include <string>
#include <vector>

// A child program started from an argument vector (never through a shell), with no console
// of its own: its standard streams point at the null device, it gets its own process group so
// that a terminal's interrupt key reaches only us, and it inherits no descriptors of ours.
namespace platform {

class ChildProcess final {
public:
    ChildProcess() = default;
    ~ChildProcess();  // reaps a child that was started but not waited for
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // program: a path (relative paths are taken from the current folder, not from
    // workingFolder), or a bare name looked up in PATH. arguments[0] is the program's own name.
    // False when the program cannot be started; ErrorText() then says why.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder);

    // Waits, with no time-out, until the child ends. Its exit status, or -1 when it was ended
    // by a signal or never started.
    int Wait();

    const std::string& ErrorText() const { return m_errorText; }

private:
    int m_pid = -1;
    std::string m_errorText;
};

}  // namespace platform
