// How long the desktop window takes to close (bench/close.sh): with no job, and with three
// downloads running on the local video site, whose close question is answered at once.
// Usage: close_bench <save folder> <rounds>. Prints one line of key=value figures per round.
// The time the question waits for its answer is not counted: it is the user's.
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "tools/demosite/demosite.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Closed {
    double ms = 0;   // from the request to the window's end, less the time the question waited
    double cpu = 0;  // the process's CPU time meanwhile, every thread counted
    int asked = 0;
};

// Answers the close question Yes as soon as it shows, noting how long it was open. shot: a
// picture of the screen half a second into the close (the question is then held open a while).
Closed CloseWindow(CMelodriftDlg& window, const std::string& shot = {}) {
    Closed closed;
    Clock::duration questionOpen{};
    Clock::time_point shown{};
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->objectName() != "closeQuestion") continue;
            if (shown == Clock::time_point{}) shown = Clock::now();
            if (!shot.empty() && Clock::now() - shown < std::chrono::milliseconds(1500)) continue;
            ++closed.asked;
            box->button(QMessageBox::Yes)->click();
            questionOpen += Clock::now() - shown;
            shown = {};
        }
    });
    answer.start(0);
    // From another thread: the window's own may be busy closing.
    std::thread camera;
    if (!shot.empty())
        camera = std::thread([shot] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string command = "import -window root '" + shot + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "close_bench: no picture taken\n");
        });
    const double cpu = CpuMilliseconds();
    const Clock::time_point start = Clock::now();
    window.reject();
    if (camera.joinable()) camera.join();
    closed.ms = Milliseconds(Clock::now() - start - questionOpen);
    closed.cpu = CpuMilliseconds() - cpu;
    return closed;
}

std::unique_ptr<CMelodriftDlg> OpenWindow() {
    auto window = std::make_unique<CMelodriftDlg>();
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    QTest::qWait(50);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    UseDialogFont();
    if (argc != 3) {
        std::fprintf(stderr, "usage: close_bench <save folder> <rounds>\n");
        return 2;
    }
    g_settings.SetSavedDir(argv[1]);
    const int rounds = std::stoi(argv[2]);

    demosite::Server site;
    demosite::Video slow;
    slow.id = "slow";
    slow.title = "Slow Stream";
    slow.formats = {18};
    slow.mediaQuery = "rate=20000";
    site.AddVideo(slow);
    if (!site.Start(0)) return 1;

    for (int round = 0; round < rounds; ++round) {
        auto idle = OpenWindow();
        const Closed none = CloseWindow(*idle);
        idle.reset();

        auto busy = OpenWindow();
        JobSession& session = busy->Session();
        for (int job = 0; job < 3; ++job) session.Add({site.WatchUrl("slow"), 6, 1, argv[1]});
        // Every job downloading before the close.
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        auto downloading = [&] {
            int count = 0;
            for (int row = 0; row < busy->MultiPage().Rows().RowCount(); ++row)
                if (session.Transfer(busy->MultiPage().Rows().Row(row).job)) ++count;
            return count;
        };
        while (downloading() < 3 && Clock::now() < until) QTest::qWait(10);
        if (downloading() < 3) {
            std::fprintf(stderr, "close_bench: the three jobs did not start downloading\n");
            return 1;
        }
        const char* shot = round == 0 ? std::getenv("CLOSE_SHOT") : nullptr;
        const Closed three = CloseWindow(*busy, shot ? shot : "");
        const int stillActive = g_nActiveJobs.load();
        busy.reset();
        while (g_nActiveJobs.load() != 0) QTest::qWait(10);
        std::printf(
            "close_no_job_ms=%.1f cpu_no_job_ms=%.1f asked_no_job=%d close_3_jobs_ms=%.1f "
            "cpu_3_jobs_ms=%.1f "
            "asked_3_jobs=%d active_after_close=%d\n",
            none.ms, none.cpu, none.asked, three.ms, three.cpu, three.asked, stillActive);
        std::fflush(stdout);
    }
    return 0;
}
