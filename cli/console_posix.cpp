#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "cli/console.h"

namespace {

// Readable after the first Ctrl-C: ends a prompt that waits for input.
int g_wakeRead = -1;
int g_wakeWrite = -1;
// 130 after Ctrl-C; 128 + the number of any other signal that ended the run.
std::atomic<int> g_exitStatus{0};

}  // namespace

void PrepareConsole() {
    // A reader that goes away (`| head`) must not kill the downloads: the write fails instead,
    // std::cout turns bad and prints no more, and the jobs run on to the end.
    signal(SIGPIPE, SIG_IGN);
}

// Ctrl-C is taken by a thread of its own (the signal is blocked everywhere else, and the
// threads started later inherit that), so that reacting to it needs nothing async-signal-safe.
// SIGTERM (the session ends) and SIGHUP (the terminal goes) stop the jobs the same way, but
// nobody is left to wait for a conversion: the converters end at once as well, so that none
// goes on writing after the program, and the jobs keep their videos and parts.
void StartInterruptWatch(std::function<void()> onFirst, std::function<void()> beforeExit,
                         int exitStatus) {
    int pipeEnds[2];
    if (pipe(pipeEnds) == 0) {
        g_wakeRead = pipeEnds[0];
        g_wakeWrite = pipeEnds[1];
    }
    g_exitStatus = exitStatus;
    sigset_t signals;
    sigemptyset(&signals);
    for (const int watched : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, watched);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onFirst = std::move(onFirst), beforeExit = std::move(beforeExit)] {
        for (int count = 0;; ++count) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            if (count > 0) {
                beforeExit();
                _exit(g_exitStatus.load());
            }
            if (signal != SIGINT) g_exitStatus = 128 + signal;
            if (g_wakeWrite >= 0) {
                const char byte = 1;
                [[maybe_unused]] const auto written = write(g_wakeWrite, &byte, 1);
            }
            onFirst();
            // Only now that the run knows it is interrupted: a job whose converter this ends
            // fails, and were that failure first to reach the run, it would end the run as a
            // plain failure (exit status 1) instead of one the signal ended.
            if (signal != SIGINT) beforeExit();
        }
    }).detach();
}

int InterruptExitStatus() {
    return g_exitStatus.load();
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool IsLiveTerminal() {
    const char* term = std::getenv("TERM");
    return isatty(STDERR_FILENO) && !(term && std::string_view(term) == "dumb");
}

bool InputIsTerminal() {
    return isatty(STDIN_FILENO);
}

bool ReadAnswerLine(std::string& line) {
    line.clear();
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
        if (poll(watched, g_wakeRead >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (watched[1].revents != 0) return false;
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1) return false;
        if (c == '\n') return true;  // the terminal has echoed the line end already
        line += c;
    }
}
