// Takes the README's pictures of the window under Xvfb, against the local video site:
//   window_screenshots <output folder>
// window-main.png (the Main page following a download), window-multiple.png (the Multiple
// Downloading page with several rows) and about.png. Not a test; built beside the GUI tests.
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "gui_fixture.h"
#include "net/web_grab.h"
#include "ui/about_dlg.h"
#include "ui_downloader_page.h"

namespace {

demosite::Video Slow(const std::string& id, const std::string& title, int rate) {
    demosite::Video video;
    video.id = id;
    video.title = title;
    video.formats = {18};
    video.mediaQuery = "rate=" + std::to_string(rate);
    return video;
}

bool Save(QWidget& widget, const QString& path) {
    const bool saved = widget.grab().save(path);
    return ReportPicture(saved, path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString out = PictureArgument(argc, argv, "window_screenshots <output folder>");
    if (out.isEmpty()) return 2;
    GuiFixture env;
    // The pictures show the program's own addresses; opening is still only recorded.
    for (const char* name : {"MELODRIFT_HOME_URL", "MELODRIFT_PROMO_URL"}) qunsetenv(name);
    env.site.AddVideo(Slow("tone", "Evening Tone", 30000));
    env.site.AddVideo(Slow("bars", "Colour Bars Live", 20000));
    env.site.AddVideo(Slow("sweep", "Sine Sweep Session", 12000));
    g_settings.SetSavedDir(QDir::homePath().toStdString() + "/Videos");
    bool ok = true;
    {
        auto window = env.OpenWindow();
        auto& form = window->MainPage().Form();
        for (const char* id : {"sweep", "bars", "tone"}) {
            form.edUrl->setText(env.Watch(id));
            form.btnDownload->click();
            QTest::qWait(300);
        }
        ok &= QTest::qWaitFor([&] { return form.progress->value() >= 35; }, 30000);
        ok &= Save(*window, out + "/window-main.png");

        window->Sheet()->setCurrentIndex(1);
        QTest::qWait(400);
        ok &= Save(*window, out + "/window-multiple.png");

        for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
        ok &= DrainJobs();
    }
    {
        CAboutDlg about;
        about.show();
        ok &= QTest::qWaitForWindowExposed(&about);
        ok &= Save(about, out + "/about.png");
    }
    return ok ? 0 : 1;
}
