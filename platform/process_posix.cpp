#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace platform {
namespace {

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
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder) {
    m_errorText.clear();
    if (m_pid > 0) Wait();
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
    int failure = 0;
    for (int stream = 0; stream <= 2 && failure == 0; ++stream) {
        failure = posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null",
                                                   stream == 0 ? O_RDONLY : O_WRONLY, 0);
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
        return false;
    }
    m_pid = pid;
    return true;
}

int ChildProcess::Wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_pid = -1;
    if (result < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
