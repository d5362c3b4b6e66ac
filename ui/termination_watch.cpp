#include "ui/termination_watch.h"

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

#include "ui/melodrift_dlg.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The handler only writes a byte (all it may do there); the window thread reads it.
int g_signalPipe[2] = {-1, -1};
QPointer<CMelodriftDlg> g_window;

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_signalPipe[1], &byte, 1);
}

void OnSignalNoticed() {
    char bytes[16];
    [[maybe_unused]] const auto read = ::read(g_signalPipe[0], bytes, sizeof bytes);
    // From here a further signal ends the process: a close that hangs must not outlive it.
    for (const int signal : kSignals) ::signal(signal, SIG_DFL);
    if (g_window) g_window->CloseForGood();
}

}  // namespace

void CloseOnTermination(CMelodriftDlg& window) {
    g_window = &window;
    if (g_signalPipe[0] < 0) {
        if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { OnSignalNoticed(); });
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

#else

void CloseOnTermination(CMelodriftDlg&) {}

#endif
