#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

// How often a quiet output pipe is checked for a child that has ended while something it
// started still holds the pipe open.
constexpr int kEndCheckMilliseconds = 200;
// Descriptors above this are not looked at when the system cannot mark them all at once.
constexpr rlim_t kMostDescriptors = 65536;

// A descriptor that a standard stream of the child cannot take over, closed on exec.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool MakePipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    ends[0] = AboveStandardStreams(ends[0]);
    ends[1] = AboveStandardStreams(ends[1]);
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (const int end : {ends[0], ends[1]}) {
        if (end >= 0) close(end);
    }
    return false;
}

void ClosePipe(int ends[2]) {
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
}

// What the child needs between fork and exec, all made before the fork: from the fork on it
// may only make system calls (another thread may hold the allocator's lock).
struct ChildSetup {
    std::vector<std::string> candidates;  // the program's path, or each place of PATH in turn
    std::vector<const char*> candidatePointers;
    std::vector<char*> argv;
    const char* workingFolder = nullptr;
    int output = -1;  // the pipe's writing end, or -1 for the null device
    int report = -1;  // where the child writes the errno that kept it from running
    pid_t parent = 0;
    int descriptorLimit = 0;  // for marking the descriptors one by one
    int passed = -1;          // the file the child gets as its descriptor 3, or -1
};

// The places execvp would try for a bare name.
std::vector<std::string> Candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = std::getenv("PATH");
    const std::string_view places = path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    for (std::size_t start = 0; start <= places.size();) {
        std::size_t end = places.find(':', start);
        if (end == std::string_view::npos) end = places.size();
        const std::string_view place = places.substr(start, end - start);
        candidates.push_back((place.empty() ? std::string(".") : std::string(place)) + "/" +
                             program);
        start = end + 1;
    }
    return candidates;
}

[[noreturn]] void Report(int report, int error) {
    [[maybe_unused]] const auto written = write(report, &error, sizeof error);
    _exit(127);
}

// In the child: only async-signal-safe calls.
[[noreturn]] void BecomeChild(const ChildSetup& setup) {
    // The child dies with the thread that started it, so a converter cannot outlive a program
    // that was killed outright; a parent that is already gone (the exit came before this
    // line) is seen in the parent's id changing.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Report(setup.report, errno);
    if (getppid() != setup.parent) _exit(127);
    // A process group of its own, so that a terminal's interrupt key reaches only us and it
    // can be ended with whatever it starts.
    if (setpgid(0, 0) != 0) Report(setup.report, errno);
    // Whatever the calling thread blocks or ignores, the child starts with the defaults.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &defaults, nullptr);
    }
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) Report(setup.report, errno);
    const int output = setup.output >= 0 ? setup.output : open("/dev/null", O_WRONLY);
    if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) Report(setup.report, errno);
    // It inherits no descriptor of ours beyond its standard streams.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < setup.descriptorLimit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // But the file passed, as descriptor 3; the report pipe moves off that number first.
    int report = setup.report;
    if (setup.passed >= 0) {
        if (report == 3 && (report = fcntl(3, F_DUPFD_CLOEXEC, 4)) < 0) Report(setup.report, errno);
        const bool placed =
            setup.passed == 3 ? fcntl(3, F_SETFD, 0) == 0 : dup2(setup.passed, 3) == 3;
        if (!placed) Report(report, errno);
    }
    if (setup.workingFolder && chdir(setup.workingFolder) != 0) Report(report, errno);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // As execvp: a place where the file is missing or not runnable does not end the search,
    // and EACCES is told only when no place had the program.
    int error = ENOENT;
    for (const char* candidate : setup.candidatePointers) {
        execve(candidate, setup.argv.data(), environ);
        if (errno == EACCES) {
            error = EACCES;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            error = errno;
            break;
        }
    }
    Report(report, error);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (m_pid > 0) Wait();
    CloseOutput();
}

void ChildProcess::CloseOutput() {
    if (m_outputRead >= 0) close(m_outputRead);
    m_outputRead = -1;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder, bool captureOutput) {
    m_errorText.clear();
    m_output.clear();
    m_outputTail.clear();
    if (m_pid > 0) Wait();
    CloseOutput();
    if (program.empty() || arguments.empty()) {
        m_errorText = "no program given";
        return false;
    }

    // The child changes folder before it is executed, so a relative program path must be
    // anchored here first.
    std::string resolved = program;
    if (program.find('/') != std::string::npos && program.front() != '/') {
        std::error_code error;
        resolved = std::filesystem::absolute(program, error).string();
        if (error) resolved = program;
    }

    ChildSetup setup;
    setup.candidates = Candidates(resolved);
    for (const std::string& candidate : setup.candidates)
        setup.candidatePointers.push_back(candidate.c_str());
    for (const std::string& argument : arguments)
        setup.argv.push_back(const_cast<char*>(argument.c_str()));
    setup.argv.push_back(nullptr);
    if (!workingFolder.empty()) setup.workingFolder = workingFolder.c_str();
    setup.parent = getpid();
    setup.passed = static_cast<int>(m_passedFile);
    rlimit limit{};
    setup.descriptorLimit = static_cast<int>(getrlimit(RLIMIT_NOFILE, &limit) == 0
                                                 ? std::min(limit.rlim_cur, kMostDescriptors)
                                                 : kMostDescriptors);

    int outputPipe[2] = {-1, -1};
    int reportPipe[2] = {-1, -1};
    if ((captureOutput && !MakePipe(outputPipe)) || !MakePipe(reportPipe)) {
        m_errorText = std::strerror(errno);
        ClosePipe(outputPipe);
        return false;
    }
    setup.output = outputPipe[1];
    setup.report = reportPipe[1];

    // No handler of ours may run in the child: every signal waits until it has its defaults.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0) BecomeChild(setup);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(reportPipe[1]);
    close(outputPipe[1]);
    outputPipe[1] = -1;
    if (pid < 0) {
        m_errorText = std::strerror(forkError);
        close(reportPipe[0]);
        ClosePipe(outputPipe);
        return false;
    }

    // The report pipe closes on exec: nothing in it means the program runs.
    int childError = 0;
    ssize_t got;
    do {
        got = read(reportPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(reportPipe[0]);
    if (got == sizeof childError) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_errorText = std::strerror(childError);
        ClosePipe(outputPipe);
        return false;
    }
    m_pid = pid;
    if (captureOutput) {
        // Only our end reads without blocking; the child writes as it would to a terminal.
        fcntl(outputPipe[0], F_SETFL, O_NONBLOCK);
        m_outputRead = outputPipe[0];
    }
    return true;
}

void ChildProcess::AwaitEnd() {
    if (m_pid <= 0) return;
    if (m_outputRead >= 0) Collect();
    siginfo_t info{};
    while (waitid(P_PID, m_pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

void ChildProcess::Collect() {
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t got = read(m_outputRead, buffer, sizeof buffer);
        if (got > 0) {
            Keep(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) break;  // every writer has closed its end
        if (errno == EINTR) continue;
        if (errno != EAGAIN || ended) break;
        pollfd watched{m_outputRead, POLLIN, 0};
        if (poll(&watched, 1, kEndCheckMilliseconds) == 0) {
            siginfo_t info{};
            ended = waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == m_pid;
        }
    }
    TrimTail();
    CloseOutput();
}

int ChildProcess::Wait() {
    if (m_pid <= 0) return -1;
    if (m_outputRead >= 0) Collect();
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_pid = -1;
    if (result < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EndChildNow(int pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    // Once it is gone it cannot open its output again behind our back.
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
