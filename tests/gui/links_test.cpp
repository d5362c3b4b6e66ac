// Links by drag and drop and by "Add links", and the queue of jobs past thirty running ones,
// against the local video site.
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "gui_fixture.h"
#include "jobs/job_queue.h"
#include "net/web_grab.h"
#include "presenters/window_close.h"
#include "ui/add_links_dialog.h"
#include "ui/multiple_down_page.h"
#include "ui/sheet_state.h"
#include "ui_add_links_dialog.h"
#include "ui_downloader_page.h"
#include "ui_multiple_down_page.h"

namespace {

// What a drag from another program carries: a text/uri-list, or plain text only.
std::unique_ptr<QMimeData> UriList(const QStringList& links) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& link : links) urls << QUrl(link);
    data->setUrls(urls);
    return data;
}

std::unique_ptr<QMimeData> PlainText(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Drags data over target's centre and drops it there, as the platform's drag manager does:
// through the window's QWindow, which finds the widget that takes drops. What the drop did, or
// IgnoreAction when it was refused.
Qt::DropAction DropOn(CMelodriftDlg& window, QWidget* target, const QMimeData& data,
                      Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    QWindow* handle = window.windowHandle();
    const QPoint at = target->mapTo(&window, target->rect().center());
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(at), offered, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

QStringList Column(const QTableView* grid, int column) {
    QStringList texts;
    for (int row = 0; row < Rows(grid); ++row) texts << Cell(grid, row, column);
    return texts;
}

}  // namespace

class LinksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    static constexpr int kBatch = 35;  // more links than run at once
    QString Brisk(int n) const { return env->Watch("brisk-" + std::to_string(n)); }

    // Thirty jobs on the slow stream, started by a drop, each downloading.
    void FillEveryPlace(CMelodriftDlg& window) {
        QStringList slow;
        for (int job = 0; job < kMaxJobs; ++job) slow << env->Watch("slow");
        window.Sheet()->setCurrentIndex(kTabMulti);
        QCOMPARE(DropOn(window, window.MultiPage().Grid(), *UriList(slow)), Qt::CopyAction);
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), kMaxJobs, 30000);
        QCOMPARE(window.Session().Queue().Running(), kMaxJobs);
        QVERIFY(window.Session().Queue().Waiting().empty());
    }

    // Ends a running slow job: its place comes free, with no box to answer.
    void EndOneSlowJob(CMelodriftDlg& window) {
        QTableView* grid = window.MultiPage().Grid();
        for (int row = 0; row < Rows(grid); ++row) {
            const QString video = Cell(grid, row, 0);
            const bool slow = video.startsWith("Slow Stream") || video == env->Watch("slow");
            if (slow && StopJob(RowJob(window.MultiPage(), row))) return;
        }
        QFAIL("no slow job runs");
    }

    // The brisk pages asked for so far, in order.
    QStringList AskedBriskPages() const {
        QStringList asked;
        for (const demosite::RecordedRequest& request : env->site.Requests())
            if (request.target.starts_with("/watch?v=brisk-"))
                asked << QString::fromStdString(request.target).mid(9);
        return asked;
    }

    static void StopEveryJob() {
        for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
    }

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        for (int n = 0; n < kBatch; ++n) {
            demosite::Video brisk;
            brisk.id = "brisk-" + std::to_string(n);
            brisk.title = "Brisk " + std::to_string(n);
            brisk.formats = {18};
            env->site.AddVideo(brisk);
        }
    }
    void init() {
        env->opened.clear();
        env->site.ClearRecord();
        g_settings.Type = 0;
        g_settings.SetSavedDir(env->saveFolder.toStdString());  // a start stores the page's folder
    }
    void cleanup() {
        StopEveryJob();
        QVERIFY(DrainJobs(60000));
        for (QMessageBox* box : OpenBoxes("skippedLinks")) box->close();
    }
    void cleanupTestCase() { env.reset(); }

    // Where links land and what they start. Only copies and links are taken: a drag that
    // offers only a move is refused, so its source never loses what was dragged.
    void drops_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("onto");  // object name of the widget dropped on
        QTest::addColumn<bool>("asUriList");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("address");      // the address box afterwards
        QTest::addColumn<QStringList>("started");  // rows, in order
        QTest::addColumn<QString>("skipped");      // the one message, "" for none

        const QString a = QStringLiteral("https://www.example.test/watch?v=a");
        const int copyMove = int(Qt::CopyAction | Qt::MoveAction);
        QTest::newRow("one link on the Main page fills the address box")
            << int(kTabMain) << "banner" << true << QStringList{a} << copyMove << true << a
            << QStringList() << "";
        QTest::newRow("dropped on the address box replaces its text")
            << int(kTabMain) << "edUrl" << false << QStringList{a} << copyMove << true << a
            << QStringList() << "";
        QTest::newRow("one link and others: the others named, the link in the box")
            << int(kTabMain) << "edUrl" << false
            << QStringList{"ftp://f.test/x", a, "file:///etc/passwd"} << copyMove << true << a
            << QStringList()
            << "Only http and https links can be downloaded. "
               "Skipped:\nftp://f.test/x\nfile:///etc/passwd";
        QTest::newRow("several links on the Main page start a job each")
            << int(kTabMain) << "edUrl" << true << QStringList{"brisk-0", "brisk-1"} << copyMove
            << true << "typed" << QStringList{"Brisk 0.mp4", "Brisk 1.mp4"} << "";
        QTest::newRow("one link on the grid's page starts a job")
            << int(kTabMulti) << "grid1024" << false << QStringList{"brisk-2"} << copyMove << true
            << "typed" << QStringList{"Brisk 2.mp4"} << "";
        QTest::newRow("only others: named once, nothing starts")
            << int(kTabMulti) << "grid1024" << false
            << QStringList{"mailto:x@y.test", "www.y.test/watch"} << copyMove << true << "typed"
            << QStringList()
            << "Only http and https links can be downloaded. "
               "Skipped:\nmailto:x@y.test\nwww.y.test/watch";
        QTest::newRow("a drag that offers only a move is refused")
            << int(kTabMulti) << "grid1024" << true << QStringList{"brisk-3"} << int(Qt::MoveAction)
            << false << "typed" << QStringList() << "";
    }
    void drops() {
        QFETCH(int, tab);
        QFETCH(QString, onto);
        QFETCH(bool, asUriList);
        QFETCH(QStringList, given);
        QFETCH(int, offered);
        QFETCH(bool, taken);
        QFETCH(QString, address);
        QFETCH(QStringList, started);
        QFETCH(QString, skipped);

        auto window = env->OpenWindow();
        window->MainPage().OnTypeVideo();
        QLineEdit* box = window->MainPage().Form().edUrl;
        box->setText("typed");
        window->Sheet()->setCurrentIndex(tab);
        QStringList links;
        for (const QString& link : given)
            links << (link.startsWith("brisk-") ? env->Watch(link.toStdString()) : link);
        const auto data = asUriList ? UriList(links) : PlainText(links.join("\n"));
        auto* target = window->findChild<QWidget*>(onto);
        QVERIFY(target);

        const Qt::DropAction action = DropOn(*window, target, *data, Qt::DropActions(offered));
        QCOMPARE(action, taken ? Qt::CopyAction : Qt::IgnoreAction);
        QCOMPARE(box->text(), address);
        if (address != "typed") QCOMPARE(window->Sheet()->currentIndex(), int(kTabMain));
        QTableView* grid = window->MultiPage().Grid();
        QTRY_COMPARE_WITH_TIMEOUT(Column(grid, 0), started, 20000);
        QTRY_COMPARE(OpenBoxes("skippedLinks").size(), size_t(skipped.isEmpty() ? 0 : 1));
        if (!skipped.isEmpty()) QCOMPARE(OpenBoxes("skippedLinks").front()->text(), skipped);
        QVERIFY(DrainJobs());
        for (const QString& title : started)
            QVERIFY(QFileInfo::exists(env->saveFolder + "/" + title));
    }

    // "Add links": opens with the clipboard's links (and nothing else of it), starts them all
    // with the Main page's kind, quality and folder, and names what is no link.
    void addLinksStartsEveryLink() {
        auto window = env->OpenWindow();
        QApplication::clipboard()->setText(Brisk(4) + "\nsome words\n" + Brisk(5));
        window->MainPage().OnTypeVideo();
        window->MainPage().Form().cbQuality->setCurrentIndex(1);
        const QString folder = env->folder.path() + "/Added";
        window->MainPage().Form().edSaveFolder->setText(folder);
        window->Sheet()->setCurrentIndex(kTabMulti);

        QString offered;
        bool emptyRefused = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<AddLinksDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QPlainTextEdit* text = dialog->Form().edLinks;
            QAbstractButton* ok = dialog->Form().buttons->button(QDialogButtonBox::Ok);
            offered = text->toPlainText();
            text->clear();
            emptyRefused = !ok->isEnabled();
            text->setPlainText(offered + "ftp://f.test/x\n");
            ok->click();
        });
        QTest::mouseClick(window->MultiPage().Form().btnAddLinks, Qt::LeftButton);

        QCOMPARE(offered, Brisk(4) + "\n" + Brisk(5) + "\n");
        QVERIFY(emptyRefused);
        QTableView* grid = window->MultiPage().Grid();
        QTRY_COMPARE_WITH_TIMEOUT(Column(grid, 0), (QStringList{"Brisk 4.mp4", "Brisk 5.mp4"}),
                                  20000);
        QTRY_COMPARE(OpenBoxes("skippedLinks").size(), size_t(1));
        QCOMPARE(OpenBoxes("skippedLinks").front()->text(),
                 QString("Only http and https links can be downloaded. Skipped:\nftp://f.test/x"));
        QVERIFY(DrainJobs());
        for (const char* name : {"Brisk 4.mp4", "Brisk 5.mp4"})
            QVERIFY(QFileInfo::exists(folder + "/" + name));

        // Cancel starts nothing.
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        QTest::mouseClick(window->MultiPage().Form().btnAddLinks, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(Rows(grid), 2);
        QCOMPARE(window->Session().Queue().Running(), 0);
    }

    // Forty links: thirty run, ten wait in the grid, and each of the ten starts, in order, as
    // a place comes free. They keep the kind and folder the page showed at the drop.
    void fortyLinksTenWaitAndStartInOrder() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        window->MainPage().OnTypeVideo();
        window->MainPage().Form().cbQuality->setCurrentIndex(1);
        const QString folder = env->folder.path() + "/Forty";
        window->MainPage().Form().edSaveFolder->setText(folder);

        QStringList links;
        for (int job = 0; job < kMaxJobs; ++job) links << env->Watch("slow");
        for (int n = 0; n < 10; ++n) links << Brisk(n);
        window->Sheet()->setCurrentIndex(kTabMulti);
        QCOMPARE(DropOn(*window, grid, *UriList(links)), Qt::CopyAction);

        const JobQueue& queue = window->Session().Queue();
        const std::vector<JobId> waiting = queue.Waiting();
        QCOMPARE(waiting.size(), size_t(10));
        QCOMPARE(Rows(grid), 40);
        for (int n = 0; n < 10; ++n) {
            const int row = page.Rows().RowOf(waiting[n]);
            QCOMPARE(row, kMaxJobs + n);
            QCOMPARE(Cell(grid, row, MultipleDownPage::kColumnVideo), Brisk(n));
            QCOMPARE(Cell(grid, row, MultipleDownPage::kColumnSpeed), QString("Waiting"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), kMaxJobs, 30000);

        // What the page shows from now on is not what the waiting jobs were asked for.
        window->MainPage().Form().rbMusic->click();
        window->MainPage().Form().edSaveFolder->setText(env->folder.path() + "/Elsewhere");

        // A slow job stopped gives its place to the oldest link that waits; each link that ends
        // gives it to the next, with no box to answer in between.
        EndOneSlowJob(*window);
        QTRY_VERIFY_WITH_TIMEOUT(queue.Waiting().empty(), 60000);
        QStringList expected;
        for (int n = 0; n < 10; ++n) expected << QString("brisk-%1").arg(n);
        QTRY_COMPARE_WITH_TIMEOUT(AskedBriskPages(), expected, 20000);
        QVERIFY(queue.Running() <= kMaxJobs);
        for (int n = 0; n < 10; ++n) {
            const int row = page.Rows().RowOf(waiting[n]);
            QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, row, MultipleDownPage::kColumnVideo),
                                      QString("Brisk %1.mp4").arg(n), 20000);
            // Done before the slow jobs are stopped below.
            QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, row, MultipleDownPage::kColumnSpeed),
                                      QString("Job completed successfully."), 30000);
        }

        StopEveryJob();
        QVERIFY(DrainJobs(60000));
        for (int n = 0; n < 10; ++n)
            QVERIFY2(QFileInfo::exists(QString("%1/Brisk %2.mp4").arg(folder).arg(n)),
                     qPrintable(QString::number(n)));
        QVERIFY(!QFileInfo::exists(env->folder.path() + "/Elsewhere"));
        QCOMPARE(queue.Running(), 0);
    }

    // Thirty-five links and nobody at the window: thirty run, five wait, and every one ends on
    // its own, told by its row alone. No box opens, so none holds a place of the queue.
    void thirtyFiveLinksFinishWithNobodyThere() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        window->MainPage().OnTypeVideo();
        const QString folder = env->folder.path() + "/Batch";
        window->MainPage().Form().edSaveFolder->setText(folder);
        // 1080p, which the videos lack: each link steps down to what is there without asking.
        window->MainPage().Form().cbQuality->setCurrentIndex(4);
        QStringList links;
        for (int n = 0; n < kBatch; ++n) links << Brisk(n);
        links << env->Watch("no-map");  // and one fails
        window->Sheet()->setCurrentIndex(kTabMulti);
        QCOMPARE(DropOn(*window, grid, *UriList(links)), Qt::CopyAction);
        QCOMPARE(Rows(grid), kBatch + 1);
        QVERIFY(window->Session().Queue().Waiting().size() >= size_t(kBatch + 1 - kMaxJobs));

        const auto allEnded = [&] {
            for (int row = 0; row < page.Rows().RowCount(); ++row)
                if (!RowEnded(page, row)) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 240000);
        QCOMPARE(window->Session().Unfinished(), size_t(0));
        QTRY_COMPARE(window->Session().Queue().Running(), 0);
        for (const char* name : {"jobMessage", "jobQuestion"})
            QVERIFY2(OpenBoxes(name).empty(), name);
        for (int n = 0; n < kBatch; ++n) {
            QCOMPARE(Cell(grid, n, MultipleDownPage::kColumnSpeed),
                     QString("Job completed successfully."));
            QVERIFY2(QFileInfo::exists(QString("%1/Brisk %2.mp4").arg(folder).arg(n)),
                     qPrintable(QString::number(n)));
        }
        QVERIFY(Cell(grid, kBatch, MultipleDownPage::kColumnSpeed)
                    .startsWith("Cannot download the video at this time, please try later."));
    }

    // Closing with jobs at work asks once, with the numbers, before anything stops: No leaves
    // every job as it was. After Yes and a restart the waiting links are back and start, and the
    // stopped jobs' rows are there to continue from their parts.
    void closeAsksOnceAndTheListComesBack() {
        QStringList asked;
        QMessageBox::StandardButton reply = QMessageBox::No;
        QTimer answer;
        // A box answered is hidden at once, so that each is counted once.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QMessageBox* box : OpenBoxes("closeQuestion")) {
                asked << box->text();
                box->button(reply)->click();
            }
        });
        answer.start(10);
        {
            auto window = env->OpenWindow();
            window->RestoreList();
            QCOMPARE(window->MultiPage().Rows().RowCount(), 0);
            FillEveryPlace(*window);
            QCOMPARE(DropOn(*window, window->MultiPage().Grid(),
                            *PlainText(Brisk(10) + "\n" + Brisk(11))),
                     Qt::CopyAction);
            const JobQueue& queue = window->Session().Queue();
            QCOMPARE(queue.Waiting().size(), size_t(2));

            window->reject();
            QVERIFY(window->isVisible());
            QCOMPARE(asked, QStringList{QString::fromStdString(CloseQuestionText(kMaxJobs, 2))});
            QCOMPARE(queue.Waiting().size(), size_t(2));
            QCOMPARE(window->Session().Unfinished(), size_t(kMaxJobs + 2));

            reply = QMessageBox::Yes;
            window->reject();
            QVERIFY(!window->isVisible());
            QCOMPARE(asked.size(), 2);
            QVERIFY(DrainJobs(60000));
        }
        QCOMPARE(AskedBriskPages(), QStringList());

        auto window = env->OpenWindow();
        window->RestoreList();
        const GridModel& rows = window->MultiPage().Rows();
        QCOMPARE(rows.RowCount(), kMaxJobs + 2);
        for (int row = 0; row < kMaxJobs; ++row) {
            QVERIFY2(rows.Row(row).ended && rows.CanDownloadAgain(row),
                     qPrintable(QString::number(row)));
            QCOMPARE(QString::fromStdString(rows.Row(row).url), env->Watch("slow"));
        }
        QCOMPARE(QString::fromStdString(rows.Row(kMaxJobs).url), Brisk(10));
        QCOMPARE(QString::fromStdString(rows.Row(kMaxJobs + 1).url), Brisk(11));
        // Both start at once: either may ask first.
        const auto askedSorted = [&] {
            QStringList pages = AskedBriskPages();
            pages.sort();
            return pages;
        };
        QTRY_COMPARE_WITH_TIMEOUT(askedSorted(), (QStringList{"brisk-10", "brisk-11"}), 20000);
        // Whether a part was kept depends on bytes having arrived before the stop, which the
        // slow stream does not promise within the test; continuing from one is tested in the
        // session.

        reply = QMessageBox::Yes;
        window->reject();
        QVERIFY(!window->isVisible());
        window.reset();
        StopEveryJob();
        QVERIFY(DrainJobs(60000));
    }

    // Stop on a waiting row takes its job out of the queue and the row says so; Delete takes
    // out both. Closing the window drops the rest, whose rows say so too; none of them runs.
    void waitingRowsStopDeleteAndClose() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        window->MainPage().OnTypeVideo();
        FillEveryPlace(*window);

        // The third one is slow: once it runs, it keeps its place until the window closes.
        QCOMPARE(DropOn(*window, grid,
                        *PlainText(Brisk(6) + "\n" + Brisk(7) + "\n" + env->Watch("slow") + "\n" +
                                   Brisk(9))),
                 Qt::CopyAction);
        const JobQueue& queue = window->Session().Queue();
        const std::vector<JobId> waiting = queue.Waiting();
        QCOMPARE(waiting.size(), size_t(4));

        grid->selectRow(page.Rows().RowOf(waiting[0]));
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        const int stopped = page.Rows().RowOf(waiting[0]);
        QCOMPARE(Cell(grid, stopped, MultipleDownPage::kColumnSpeed),
                 QString("Download canceled by user."));
        QVERIFY(RowEnded(page, stopped));

        grid->selectRow(page.Rows().RowOf(waiting[1]));
        QTest::mouseClick(page.Form().btnDelete, Qt::LeftButton);
        QCOMPARE(page.Rows().RowOf(waiting[1]), -1);
        QCOMPARE(queue.Waiting(), std::vector<JobId>(waiting.begin() + 2, waiting.end()));
        QCOMPARE(g_nActiveJobs.load(), kMaxJobs);  // neither touched a running job

        // A place comes free: the next one still waiting takes it.
        EndOneSlowJob(*window);
        QTRY_COMPARE_WITH_TIMEOUT(queue.Waiting(), std::vector<JobId>{waiting[3]}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            Cell(grid, page.Rows().RowOf(waiting[2]), 0).startsWith("Slow Stream"), 20000);

        // Yes, should the question come: jobs that outlast the close's wait are asked about.
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [] {
            for (QMessageBox* box : OpenBoxes("closeQuestion"))
                box->button(QMessageBox::Yes)->click();
        });
        yes.start(20);
        window->reject();
        QVERIFY(!window->isVisible());
        QVERIFY(queue.Waiting().empty());
        const int dropped = page.Rows().RowOf(waiting[3]);
        QCOMPARE(Cell(grid, dropped, MultipleDownPage::kColumnSpeed),
                 QString("Download canceled by user."));
        QVERIFY(RowEnded(page, dropped));
        QVERIFY(DrainJobs(60000));
        QCOMPARE(Cell(grid, dropped, MultipleDownPage::kColumnVideo), Brisk(9));
        QCOMPARE(AskedBriskPages(), QStringList());
    }
};

QTEST_MAIN(LinksTest)
#include "links_test.moc"
