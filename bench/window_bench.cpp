// The window following one big download (bench/window.sh): how late the window thread's event
// loop runs, how much the process grows, how soon "Ready." shows after the job ends, and the
// job's throughput. Usage: window_bench <site base URL> <site root folder> <save folder>
// The site (nginx) serves <root>/watch as the watch page and <root>/videoplayback as the media;
// this program writes the watch page. Prints one line of key=value figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "tools/demosite/watch_page.h"
#include "ui/form_fit.h"
#include "ui/melodrift_dlg.h"
#include "ui_downloader_page.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Counts the statuses the window's job session hands to its listeners.
class MessageMeter final : public SessionListener {
public:
    void OnStatus(const JobStatus&) override { ++count; }
    long count = 0;
};

// Notes the first paint of the status line that shows "Ready.".
class ReadyWatch final : public QObject {
public:
    explicit ReadyWatch(QLabel* status) : m_status(status) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_status && event->type() == QEvent::Paint && armed &&
            m_status->text() == "Ready." && ready == Clock::time_point{})
            ready = Clock::now();
        return false;
    }
    bool armed = false;
    Clock::time_point ready{};

private:
    QLabel* m_status;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_bench <base URL> <site root> <save folder>\n");
        return 2;
    }
    QApplication application(argc, argv);
    UseDialogFont();
    const std::string base = argv[1];
    {
        demosite::Video video;
        video.id = "big";
        video.title = "Big Download";
        video.formats = {18};
        std::ofstream page(std::string(argv[2]) + "/watch", std::ios::binary);
        page << demosite::RenderWatchPage(video, base);
    }
    g_settings.SetSavedDir(argv[3]);
    g_settings.Type = 1;  // video: the job ends right after the download, nothing is converted

    CMelodriftDlg window;
    window.show();
    auto& form = window.MainPage().Form();
    ReadyWatch watch(form.stStatus);
    MessageMeter meter;
    window.Session().AddListener(meter);
    form.stStatus->installEventFilter(&watch);
    form.edUrl->setText(QString::fromStdString(base + "/watch?v=big"));

    // The job's end as its own thread marks it: the count of running jobs falls back to 0.
    std::atomic<bool> watching{true};
    std::atomic<Clock::rep> jobEnded{0};
    std::thread ender([&] {
        while (watching && g_nActiveJobs.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        while (watching && g_nActiveJobs.load() != 0) std::this_thread::yield();
        jobEnded = Clock::now().time_since_epoch().count();
    });

    // A 4 ms heartbeat on the window thread: how late each beat comes is the loop's delay. Short
    // enough that a download of a second or two still gives hundreds of samples.
    constexpr auto kBeat = std::chrono::milliseconds(4);
    std::vector<double> delays;
    Clock::time_point lastBeat{};
    double worstDelay = 0;
    Clock::time_point worstAt{};
    bool following = false;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (following && lastBeat != Clock::time_point{}) {
            delays.push_back(std::max(0.0, Milliseconds(now - lastBeat - kBeat)));
            if (delays.back() > worstDelay) {
                worstDelay = delays.back();
                worstAt = now;
            }
        }
        lastBeat = now;
    });

    long baseline = 0;
    long peak = 0;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { peak = std::max(peak, ResidentKiB()); });

    Clock::time_point started{};
    Clock::time_point downloaded{};
    QTimer answer;  // answers the completion question No, as soon as it shows
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                if (downloaded == Clock::time_point{}) downloaded = Clock::now();
                box->button(box->buttons().contains(box->button(QMessageBox::No)) ? QMessageBox::No
                                                                                  : QMessageBox::Ok)
                    ->click();
            }
        if (watch.ready != Clock::time_point{}) application.quit();
    });

    QTimer::singleShot(500, [&] {
        baseline = ResidentKiB();
        peak = baseline;
        following = true;
        watch.armed = true;
        beat.start(kBeat);
        memory.start(50);
        answer.start(5);
        started = Clock::now();
        form.btnDownload->click();
    });
    QTimer::singleShot(600000, &application, &QApplication::quit);  // a stuck run still ends
    application.exec();
    window.Session().RemoveListener(meter);
    watching = false;
    ender.join();

    std::sort(delays.begin(), delays.end());
    auto percentile = [&](double share) {
        return delays.empty() ? 0.0
                              : delays[std::min(delays.size() - 1,
                                                static_cast<std::size_t>(share * delays.size()))];
    };
    const Clock::time_point ended{Clock::duration(jobEnded.load())};
    const QFileInfo output(QString::fromLocal8Bit(argv[3]) + "/Big Download.mp4");
    const double seconds = Milliseconds(downloaded - started) / 1000.0;
    std::printf(
        "bytes=%lld seconds=%.3f loop_p50_ms=%.2f loop_p99_ms=%.2f loop_max_ms=%.2f beats=%zu "
        "rss_growth_mb=%.1f ready_after_end_ms=%.1f messages=%ld worst_at_ms=%.0f\n",
        static_cast<long long>(output.size()), seconds, percentile(0.50), percentile(0.99),
        delays.empty() ? 0.0 : delays.back(), delays.size(), (peak - baseline) / 1024.0,
        Milliseconds(watch.ready - ended), meter.count, Milliseconds(worstAt - downloaded));
    return watch.ready == Clock::time_point{} ? 1 : 0;
}
