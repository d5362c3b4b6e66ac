// Pictures of the window's download rows in every state and of the Main page after a failure,
// taken of the whole screen (window manager, frames and boxes included) with ImageMagick's
// import. Not a test; run under xvfb-run with a window manager:
//   xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox & sleep 1; row_screenshots <prefix>'
// writes <prefix>multiple.png (finished, failed and cancelled rows, and two running ones: one
// with its size and time left, one without a length under a busy bar), <prefix>menu.png (the
// same rows with the right-click menu open on the failed one, cut to the window and the menu),
// <prefix>main-failure.png (the Main page as a job fails to connect) and <prefix>queue.png
// (links given with "Add links" past thirty running jobs: running, cancelled, finished and
// waiting rows). Drives the window only through its controls, as a user would.
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gui_fixture.h"
#include "tests/support/closed_port.h"
#include "ui/add_links_dialog.h"
#include "ui_add_links_dialog.h"
#include "ui_downloader_page.h"
#include "ui_multiple_down_page.h"

namespace {

bool Shoot(const QString& path) {
    QTest::qWait(500);  // the window manager and the window settle
    const QString command = QStringLiteral("import -window root '%1'").arg(path);
    const bool saved = std::system(command.toLocal8Bit().constData()) == 0;
    return ReportPicture(saved, path);
}

// Right-clicks the row as a user would and, while the menu the page pops up is open, takes the
// screen around the window and the menu. The menu is a popup of its own beside the window, so
// only a picture of the screen shows the two together.
bool ShootRowMenu(QTableView* grid, int row, const QWidget& window, const QString& path) {
    bool saved = false;
    WithContextMenu(grid, RowRect(grid, row).center(), [&](QMenu& menu) {
        QTest::qWait(500);  // the menu is drawn
        const QRect area = window.frameGeometry().united(menu.geometry());
        saved = QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(path);
    });
    return ReportPicture(saved, path);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString prefix = PictureArgument(argc, argv, "row_screenshots <output prefix>");
    if (prefix.isEmpty()) return 2;
    GuiFixture env;
    demosite::Video running;
    running.id = "running";
    running.title = "Still Running";
    running.formats = {18};
    running.mediaQuery = "rate=6000";
    env.site.AddVideo(running);
    demosite::Video unsized = running;  // no length given: a busy bar, no size, no time left
    unsized.id = "unsized";
    unsized.title = "Live Without Length";
    unsized.mediaQuery = "rate=6000&nolength=1";
    env.site.AddVideo(unsized);

    auto window = env.OpenWindow();
    window->move(10, 10);
    auto& main = window->MainPage().Form();
    MultipleDownPage& multi = window->MultiPage();
    QTableView* grid = multi.Grid();
    const auto start = [&](const QString& address) {
        main.edUrl->setText(address);
        main.btnDownload->click();
    };
    bool ok = true;

    start(env.Watch("demo"));  // finishes
    ok &= AnswerBox("jobQuestion", QMessageBox::No, 60000) ==
          "Job completed successfully. Open the directory?";
    // A missing stream fails at once: a break that retrying could mend would first wait through
    // every retry.
    start(env.Watch("media-404"));
    ok &= !AnswerBox("jobMessage", QMessageBox::Ok, 30000).isEmpty();
    start(env.Watch("slow"));  // cancelled from its row
    ok &= QTest::qWaitFor([&] { return Rows(grid) == 3; }, 20000);
    QTest::qWait(1500);
    window->Sheet()->setCurrentIndex(1);
    grid->selectRow(2);
    grid->setCurrentIndex(grid->model()->index(2, 0));
    multi.Form().btnStop->click();
    ok &= AnswerBox("jobMessage", QMessageBox::Ok, 30000) == "Download canceled by user.";
    start(env.Watch("running"));
    ok &= QTest::qWaitFor([&] { return Rows(grid) == 4; }, 20000);
    start(env.Watch("unsized"));
    ok &= QTest::qWaitFor([&] { return Rows(grid) == 5; }, 20000);
    QTest::qWait(2500);
    grid->clearSelection();
    ok &= Shoot(prefix + "multiple.png");
    ok &= ShootRowMenu(grid, 1, *window, prefix + "menu.png");
    grid->clearSelection();

    // A server that is not there: the job's failure as the Main page shows it, its box beside.
    const int port = testsupport::ClosedLoopbackPort();
    window->Sheet()->setCurrentIndex(0);
    start(QStringLiteral("http://127.0.0.1:%1/watch?v=demo").arg(port));
    ok &= QTest::qWaitFor([] { return !OpenBoxes("jobMessage").empty(); }, 20000);
    for (QMessageBox* box : OpenBoxes("jobMessage"))
        box->move(window->frameGeometry().right() + 20, 200);
    ok &= Shoot(prefix + "main-failure.png");
    ok &= !AnswerBox("jobMessage", QMessageBox::Ok).isEmpty();

    // Thirty sessions and eight tunes given at once: the tunes wait. The first and the last
    // session are stopped, so that the tunes run, two at a time, and finish.
    const auto stopEveryRow = [&] {
        for (int row = 0; row < Rows(grid); ++row) {
            grid->selectRow(row);
            grid->setCurrentIndex(grid->model()->index(row, 0));
            multi.Form().btnStop->click();
        }
        return DrainJobs();
    };
    ok &= stopEveryRow();
    window->Sheet()->setCurrentIndex(1);
    while (Rows(grid) > 0) {
        grid->selectRow(0);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        multi.Form().btnDelete->click();
    }
    QStringList links;
    for (int n = 1; n <= 30; ++n) {
        demosite::Video session;
        session.id = "session-" + std::to_string(n);
        session.title = "Live Session " + std::to_string(n);
        session.formats = {18};
        session.mediaQuery = "rate=800";  // still running when the picture is taken
        env.site.AddVideo(session);
        links << env.Watch(session.id);
    }
    const char* const tunes[] = {"Harbour Bells", "Night Ferry", "Slow Tide",    "Paper Lanterns",
                                 "Glass Orchard", "Last Tram",   "Morning Pier", "Quiet Hours"};
    for (const char* tune : tunes) {
        demosite::Video video;
        video.id = tune;
        video.id.erase(std::remove(video.id.begin(), video.id.end(), ' '), video.id.end());
        video.title = tune;
        video.formats = {18};
        env.site.AddVideo(video);
        links << env.Watch(video.id);
    }
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<AddLinksDialog*>(QApplication::activeModalWidget())) {
            dialog->Form().edLinks->setPlainText(links.join('\n'));
            dialog->Form().buttons->button(QDialogButtonBox::Ok)->click();
        }
    });
    multi.Form().btnAddLinks->click();
    ok &= QTest::qWaitFor([&] { return g_nActiveJobs.load() == 30; }, 30000);
    ok &= QTest::qWaitFor(
        [&] {
            for (int row = 0; row < 30; ++row)
                if (!Cell(grid, row, 0).startsWith("Live Session")) return false;
            return true;
        },
        30000);
    for (const int row : {0, 29}) {
        grid->selectRow(row);
        grid->setCurrentIndex(grid->model()->index(row, 0));
        multi.Form().btnStop->click();
    }
    // Links ask nothing: each tune gives its place to the next as it ends, and no box opens.
    ok &= QTest::qWaitFor([&] { return window->Session().Queue().Waiting().empty(); }, 60000);
    ok &= OpenBoxes("jobMessage").empty() && OpenBoxes("jobQuestion").empty();
    QTest::qWait(2500);
    grid->clearSelection();
    grid->scrollTo(grid->model()->index(27, 0), QAbstractItemView::PositionAtTop);
    ok &= Shoot(prefix + "queue.png");
    ok &= stopEveryRow();
    return ok ? 0 : 1;
}
