// Pictures of a batch of links left alone, taken of the whole screen (window manager, frames and
// boxes included) with ImageMagick's import. Not a test; run under xvfb-run with a window
// manager:
//   xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 1; batch_screenshots <prefix>'
// writes <prefix>batch.png (thirty-five links given at once and nobody at the window, once they
// have all ended or a minute has passed) and <prefix>failure.png (a job of the Main page that
// failed, with its box).
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>

#include "gui_fixture.h"
#include "ui_downloader_page.h"

namespace {

bool Shoot(const QString& path) {
    QTest::qWait(800);  // the window manager and the window settle
    const QString command = QStringLiteral("import -window root '%1'").arg(path);
    const bool saved = std::system(command.toLocal8Bit().constData()) == 0;
    return ReportPicture(saved, path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString prefix = PictureArgument(argc, argv, "batch_screenshots <output prefix>");
    if (prefix.isEmpty()) return 2;
    GuiFixture env;
    constexpr int kLinks = 35;
    QString links;
    for (int n = 0; n < kLinks; ++n) {
        demosite::Video video;
        video.id = "tune-" + std::to_string(n);
        video.title = "Batch Tune " + std::to_string(n + 1);
        video.formats = {18};
        video.mediaQuery = "rate=400000";
        env.site.AddVideo(video);
        links += env.Watch(video.id) + "\n";
    }
    auto window = env.OpenWindow();
    window->move(10, 10);
    window->MainPage().OnTypeVideo();
    window->Sheet()->setCurrentIndex(1);
    window->MainPage().TakeLinks(links, false);
    const JobSession& session = window->Session();
    (void)QTest::qWaitFor([&] { return session.Unfinished() == 0; }, 60000);
    std::printf("%zu of %d links unfinished\n", session.Unfinished(), kLinks);
    bool ok = Shoot(prefix + "batch.png");

    // A job of the Main page whose page is no video page: its box says which job and why.
    window->Sheet()->setCurrentIndex(0);
    window->MainPage().Form().edUrl->setText(env.Watch("no-map"));
    window->MainPage().Form().btnDownload->click();
    ok &= QTest::qWaitFor([] { return !OpenBoxes("jobMessage").empty(); }, 30000);
    // Beside the window, whole on the screen.
    for (QMessageBox* box : OpenBoxes("jobMessage"))
        box->move(window->frameGeometry().left() + 40, window->frameGeometry().bottom() + 20);
    ok &= Shoot(prefix + "failure.png");
    return ok ? 0 : 1;
}
