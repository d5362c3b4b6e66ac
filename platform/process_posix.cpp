#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

// How often a quiet output pipe is checked for a child that has ended while something it
// started still holds the pipe open.
constexpr int kEndCheckMilliseconds = 200;

// Owns the attribute objects of one spawn so every return path releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready = false;

    SpawnSetup() {
        ready = posix_spawn_file_actions_init(&actions) == 0;
        if (ready && posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            ready = false;
        }
    }
    ~SpawnSetup() {
        if (!ready) return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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

    SpawnSetup setup;
    if (!setup.ready) {
        m_errorText = "cannot prepare the child process";
        return false;
    }
    int outputPipe[2] = {-1, -1};
    if (captureOutput && pipe2(outputPipe, O_CLOEXEC) != 0) {
        m_errorText = std::strerror(errno);
        return false;
    }
    // Only our end reads without blocking; the child writes as it would to a terminal.
    if (captureOutput) fcntl(outputPipe[0], F_SETFL, O_NONBLOCK);
    const auto closePipe = [&outputPipe] {
        for (int& end : outputPipe) {
            if (end >= 0) close(end);
            end = -1;
        }
    };

    int failure = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    for (int stream = 1; stream <= 2 && failure == 0; ++stream) {
        failure = captureOutput
                      ? posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], stream)
                      : posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null", O_WRONLY, 0);
    }
    if (failure == 0) failure = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (failure == 0 && !workingFolder.empty()) {
        failure = posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str());
    }

    // Whatever the calling thread blocks or ignores, the child starts with the defaults.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    if (failure == 0) failure = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (failure == 0) failure = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    if (failure == 0) failure = posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (failure == 0) {
        failure = posix_spawnattr_setflags(
            &setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    if (failure != 0) {
        m_errorText = std::strerror(failure);
        closePipe();
        return false;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool searchPath = resolved.find('/') == std::string::npos;
    failure = searchPath
                  ? posix_spawnp(&pid, resolved.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                  : posix_spawn(&pid, resolved.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (failure != 0) {
        m_errorText = std::strerror(failure);
        closePipe();
        return false;
    }
    m_pid = pid;
    if (captureOutput) {
        close(outputPipe[1]);  // the child's copy is the only writer now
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
            ended = waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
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
