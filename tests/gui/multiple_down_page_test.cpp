#include "ui/multiple_down_page.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>

#include "gui_fixture.h"
#include "jobs/transfer_figures.h"
#include "net/web_grab.h"
#include "ui/busy_bar.h"
#include "ui/contrast.h"
#include "ui/progress_item.h"
#include "ui/skin_manager.h"
#include "ui_downloader_page.h"
#include "ui_multiple_down_page.h"

class MultipleDownPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    static void Select(MultipleDownPage& page, int row) {
        page.Grid()->selectRow(row);
        page.Grid()->setCurrentIndex(page.Grid()->model()->index(row, 0));
    }

    // The slot a running job holds, -1 when it has ended.
    static int SlotOf(JobId job) {
        for (int slot = 0; slot < kMaxJobs; ++slot)
            if (job != 0 && JobOfSlot(slot) == job) return slot;
        return -1;
    }

    // Right-clicks a row as the user would (row -1: below the rows). While its menu is open,
    // notes each entry and whether it is enabled, shows the menu to `look`, then chooses the
    // entry named `choose`, if any.
    static QMap<QString, bool> RightClick(MultipleDownPage& page, int row,
                                          const QString& choose = {},
                                          const std::function<void(QMenu&)>& look = {}) {
        QTableView* grid = page.Grid();
        const QPoint at =
            row >= 0 ? RowRect(grid, row).center()
                     : QPoint(grid->viewport()->width() / 2, grid->viewport()->height() - 4);
        QMap<QString, bool> entries;
        WithContextMenu(grid, at, [&](QMenu& menu) {
            if (look) look(menu);
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions())
                if (!action->isSeparator()) {
                    entries[action->text()] = action->isEnabled();
                    if (action->text() == choose) chosen = action;
                }
            menu.close();
            if (chosen && chosen->isEnabled()) chosen->trigger();
        });
        return entries;
    }

    // A double-click as the view sees one: the press that picks the cell, then the second click.
    static void DoubleClick(QTableView* grid, int row) {
        const QPoint at = RowRect(grid, row).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }

    static QMap<QString, bool> Entries(bool stop, bool openFile, bool openFolder, bool copy,
                                       bool again, bool remove) {
        return {
            {"Stop", stop},         {"Open file", openFile},   {"Open folder", openFolder},
            {"Copy address", copy}, {"Download again", again}, {"Remove finished rows", remove}};
    }

    // What a row knows of its job beyond its texts: what the job was asked to do, and what it left.
    struct RowFacts {
        QString url;
        int kind = -1;
        int quality = -1;
        QString file;
        bool completed = false;
    };
    static RowFacts Facts(const MultipleDownPage& page, int row) {
        const GridRow& shown = page.Rows().Row(row);
        return {QString::fromStdString(shown.url), shown.kind, shown.quality,
                QString::fromStdString(shown.file), shown.completed};
    }

    static QImage Draw(const CProgressItem& item, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        item.OnDrawValue(&painter, image.rect(), Qt::black);
        return image;
    }

private slots:
    void initTestCase() { env = std::make_unique<GuiFixture>(); }
    void init() { env->opened.clear(); }
    void cleanup() { QVERIFY(DrainJobs()); }
    void cleanupTestCase() { env.reset(); }

    void gridIsMadeAtStartUp() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        const QStringList headings{"Video", "Speed", "Progress", "Size", "Time left"};
        QCOMPARE(grid->model()->columnCount(), int(headings.size()));
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(),
                     headings[column]);
        QCOMPARE(grid->verticalHeader()->width(), 30);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->y(), page.Form().btnStop->geometry().bottom() + 1 + 6);
    }

    void rowsTakeOnlyTheirOwnJobsStatus() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        AddJobRow(page, "First.mp4", JobId(1001));
        UpdateJobRow(page, "first job's text", 30, 1001);
        AddJobRow(page, "Second.flv", JobId(1002));
        UpdateJobRow(page, "second job's text", 70, 1002);
        UpdateJobRow(page, "Converting...", -1, 1002);

        QTableView* grid = page.Grid();
        QCOMPARE(Rows(grid), 2);
        QCOMPARE(Cell(grid, 0, 1), QString("first job's text"));
        QCOMPARE(Figure(grid, 0), 30);
        QCOMPARE(Cell(grid, 1, 0), QString("Second.flv"));
        QCOMPARE(Cell(grid, 1, 1), QString("Converting..."));
        QCOMPARE(Figure(grid, 1), 70);
        for (int column = 0; column < 3; ++column)
            QVERIFY(!(grid->model()->index(1, column).flags() & Qt::ItemIsEditable));

        // A job with no row changes nothing; an ended job's row keeps what it shows.
        UpdateJobRow(page, "nobody's", 10, 1005);
        EndJobRow(page, 1001);
        UpdateJobRow(page, "too late", 90, 1001);
        QCOMPARE(Rows(grid), 2);
        QCOMPARE(Cell(grid, 0, 1), QString("first job's text"));
        QCOMPARE(Figure(grid, 0), 30);
    }

    // What a row shows: its status text and its figure.
    static QString Shown(QTableView* grid, int row) {
        return Cell(grid, row, 1) + " | " + QString::number(Figure(grid, row));
    }

    // The edge cases of the list, through the real jobs and the real grabber queue: rows
    // belong to jobs, not to the slots that jobs hand on.
    void rowsBelongToTheirJobsAcrossSlotReuse() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        auto& main = window->MainPage().Form();
        QTableView* grid = page.Grid();
        const auto start = [&](const std::string& id) {
            main.edUrl->setText(env->Watch(id));
            QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        };

        // Nothing chosen: Stop and Delete do nothing.
        page.OnStopRow();
        page.OnDeleteRow();

        // A job whose analysis fails adds no row.
        start("no-map");
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok),
                 QString("The video page offers no stream. Cannot download the video at this "
                         "time, please try later."));
        QCOMPARE(Rows(grid), 0);

        // The first job ends on slot 0 and its row says so, for good.
        start("demo");
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::No, 60000),
                 QString("Job completed successfully. Open the directory?"));
        QTRY_VERIFY(RowEnded(page, 0));
        QCOMPARE(Shown(grid, 0), QString("Job completed successfully. | 100"));

        // The second job takes slot 0 again: its status goes to its own row only.
        start("slow");
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 2, 20000);
        const JobId second = RowJob(page, 1);
        QCOMPARE(JobOfSlot(0), second);
        QTRY_VERIFY_WITH_TIMEOUT(Figure(grid, 1) > 0, 20000);
        QCOMPARE(Shown(grid, 0), QString("Job completed successfully. | 100"));

        // Stop on the first row does not stop the second job.
        Select(page, 0);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QTest::qWait(500);
        QCOMPARE(JobOfSlot(0), second);
        QCOMPARE(g_webGrabPool[0].m_lStop.load(), 0);
        QVERIFY(OpenBoxes("jobMessage").empty());

        // Delete on the downloading job's row: the job stops, the row goes at once, the job's
        // later status changes nothing and its message still comes.
        Select(page, 1);
        QTest::mouseClick(page.Form().btnDelete, Qt::LeftButton);
        QCOMPARE(Rows(grid), 1);
        QCOMPARE(page.Rows().RowOf(second), -1);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_COMPARE(g_nActiveJobs.load(), 0);
        QCOMPARE(Rows(grid), 1);
        QCOMPARE(Shown(grid, 0), QString("Job completed successfully. | 100"));
    }

    // Thirty jobs hold every slot; the thirty-first takes the slot of one that was stopped. The
    // stopped job's row keeps its end, and its Stop button reaches no one.
    void thirtyFirstJobTakesAStoppedJobsSlot() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        auto& main = window->MainPage().Form();
        QTableView* grid = page.Grid();
        main.edUrl->setText(env->Watch("slow"));
        for (int job = 0; job < kMaxJobs; ++job)
            QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), kMaxJobs, 60000);

        constexpr int stoppedRow = 7;
        const JobId stopped = RowJob(page, stoppedRow);
        const int slot = SlotOf(stopped);
        QVERIFY(slot >= 0);
        Select(page, stoppedRow);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_VERIFY(RowEnded(page, stoppedRow));
        const QString ended = Shown(grid, stoppedRow);
        QVERIFY(ended.startsWith("Download canceled by user. | "));

        QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), kMaxJobs + 1, 20000);
        const JobId newcomer = RowJob(page, kMaxJobs);
        QCOMPARE(JobOfSlot(slot), newcomer);
        QTRY_VERIFY_WITH_TIMEOUT(Figure(grid, kMaxJobs) > 0, 20000);
        QCOMPARE(Shown(grid, stoppedRow), ended);

        Select(page, stoppedRow);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QTest::qWait(500);
        QCOMPARE(JobOfSlot(slot), newcomer);
        QCOMPARE(g_webGrabPool[slot].m_lStop.load(), 0);
        QCOMPARE(Shown(grid, stoppedRow), ended);

        for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
    }

    // A text its column cuts short shows whole as the cell's tooltip; one that fits needs none.
    void cutShortTextShowsWholeAsTooltip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tooltip");
        QTest::newRow("fits") << "Download failed." << false;
        QTest::newRow("long cause")
            << "Download failed. Failed writing received data to disk/application: "
               "No space left on device, the rest of the stream was not written"
            << true;
    }
    void cutShortTextShowsWholeAsTooltip() {
        QFETCH(QString, text);
        QFETCH(bool, tooltip);
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        AddJobRow(page, "Title.mp4", JobId(2001));
        UpdateJobRow(page, text, 40, 2001);
        EndJobRow(page, 2001);
        QTableView* grid = page.Grid();
        const QRect cell =
            grid->visualRect(grid->model()->index(0, MultipleDownPage::kColumnSpeed));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        if (tooltip) {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), text);
        } else {
            QTest::qWait(200);
            QVERIFY(!QToolTip::isVisible());
        }
        QToolTip::hideText();
    }

    // An ended row's text is drawn in the skin's FinishedText colour, a running row's is not.
    void endedRowsTextTakesTheFinishedColour() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        // Large bold letters, so that whole pixels of ink carry the pen's colour unblended.
        QFont big = grid->font();
        big.setPixelSize(30);
        big.setBold(true);
        grid->setFont(big);
        AddJobRow(page, "MMMM", JobId(3001));
        AddJobRow(page, "MMMM", JobId(3002));
        EndJobRow(page, 3001);
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
        grid->resizeRowsToContents();
        const QColor finished = SkinManager::Current().Colour(SkinColour::FinishedText);
        QVERIFY(finished.isValid());
        QVERIFY(finished.rgb() != grid->palette().color(QPalette::Text).rgb());

        const QImage shot =
            grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto colours = [&](int row) {
            QSet<QRgb> seen;
            const QRect cell =
                grid->visualRect(grid->model()->index(row, MultipleDownPage::kColumnVideo));
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) seen.insert(shot.pixel(x, y));
            return seen;
        };
        QVERIFY(colours(0).contains(finished.rgb()));
        QVERIFY(!colours(1).contains(finished.rgb()));
        QVERIFY(colours(1).contains(grid->palette().color(QPalette::Text).rgb()));
    }

    // Size and time left of real downloads through the real grabber queue: a stream of known
    // length, one without a length (a busy bar), and one that stalls.
    void sizeAndTimeLeftFollowTheDownload() {
        for (const auto& [id, query] : {std::pair{"unsized-slow", "nolength=1&rate=20000"},
                                        std::pair{"stalling", "stall=20000"}}) {
            demosite::Video video;
            video.id = id;
            video.title = id;
            video.formats = {18};
            video.mediaQuery = query;
            env->site.AddVideo(video);
        }
        g_settings.DelVideoCheck = 1;  // the video stays, to be measured

        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        auto& main = window->MainPage().Form();
        QTableView* grid = page.Grid();
        const auto start = [&](const std::string& id) {
            const int rows = Rows(grid);
            main.edUrl->setText(env->Watch(id));
            QTest::mouseClick(main.btnDownload, Qt::LeftButton);
            return QTest::qWaitFor([&] { return Rows(grid) == rows + 1; }, 20000);
        };
        const auto cell = [grid](int row, int column) { return Cell(grid, row, column); };
        const auto progress = [grid](int row) {
            return CProgressItem(Figure(grid, row),
                                 grid->model()
                                     ->index(row, MultipleDownPage::kColumnProgress)
                                     .data(kProgressBusyRole)
                                     .toBool());
        };
        const QRegularExpression forecast(R"(^\d+:\d\d \(\d+\.\d KB/s\)$)");
        const QRegularExpression speedOnly(R"(^-- \(\d+\.\d KB/s\)$)");

        // Known length (20000 bytes a second): the size, then the time left with the recent speed.
        QVERIFY(start("media-slow"));
        QTRY_VERIFY_WITH_TIMEOUT(
            forecast.match(cell(0, MultipleDownPage::kColumnTimeLeft)).hasMatch(), 20000);
        QVERIFY(!progress(0).Busy());
        const QString size = cell(0, MultipleDownPage::kColumnSize);
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::No, 60000),
                 QString("Job completed successfully. Open the directory?"));
        QTRY_VERIFY(RowEnded(page, 0));
        const QFileInfoList saved = QDir(env->saveFolder).entryInfoList({"*.mp4"}, QDir::Files);
        QCOMPARE(saved.size(), qsizetype(1));
        QCOMPARE(size, QString::fromStdString(
                           SizeText(static_cast<std::uint64_t>(saved.front().size()))));
        // Ended: the size stays, a forecast would no longer be true.
        QCOMPARE(cell(0, MultipleDownPage::kColumnSize), size);
        QCOMPARE(cell(0, MultipleDownPage::kColumnTimeLeft), QString());

        // No length: no size, no time left, a busy bar on both pages while it runs.
        QVERIFY(start("unsized-slow"));
        QTRY_VERIFY_WITH_TIMEOUT(
            speedOnly.match(cell(1, MultipleDownPage::kColumnTimeLeft)).hasMatch(), 20000);
        QCOMPARE(cell(1, MultipleDownPage::kColumnSize), QString("--"));
        QVERIFY(progress(1).Busy());
        QCOMPARE(main.progress->maximum(), 0);
        QVERIFY(BusyBarAnimation::Instance().Running());
        // Downloaded and converted, the job asks its question: nothing is busy any more.
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobQuestion").empty(), 60000);
        QVERIFY(!progress(1).Busy());
        QCOMPARE(main.progress->maximum(), 100);
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::No),
                 QString("Job completed successfully. Open the directory?"));
        QTRY_VERIFY(RowEnded(page, 1));
        QVERIFY(!progress(1).Busy());
        // No busy bar left to draw: the animation stops.
        QTRY_VERIFY(!BusyBarAnimation::Instance().Running());

        // A stall sends no status; the clock still takes the speed down to nothing.
        QVERIFY(start("stalling"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(2, MultipleDownPage::kColumnTimeLeft),
                                  QString("-- (0.0 KB/s)"), 20000);
        QCOMPARE(cell(2, MultipleDownPage::kColumnSize), size);
        Select(page, 2);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_VERIFY(RowEnded(page, 2));
        QCOMPARE(cell(2, MultipleDownPage::kColumnTimeLeft), QString());
    }

    // Each row knows what its job was asked to do and what it left, through real jobs: the menu
    // and the double-click act on exactly that, whatever the Main page shows meanwhile.
    void rowActionsFollowHowTheJobEnded() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        auto& main = window->MainPage().Form();
        QTableView* grid = page.Grid();
        const auto cleanUp = qScopeGuard([this] {
            qunsetenv("MELODRIFT_FFMPEG");
            g_settings.SetSavedDir(env->saveFolder.toStdString());
            for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
        });
        const auto start = [&](const std::string& id) {
            main.edUrl->setText(env->Watch(id));
            QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        };
        main.rbMusic->click();
        const QString folder = env->folder.path() + "/Actions";
        main.edSaveFolder->setText(folder);

        // Two complete runs of one video: the second file takes a free name, each row its own.
        for (int run = 0; run < 2; ++run) {
            start("demo");
            QCOMPARE(AnswerBox("jobQuestion", QMessageBox::No, 60000),
                     QString("Job completed successfully. Open the directory?"));
            QTRY_VERIFY(RowEnded(page, run));
        }
        const RowFacts first = Facts(page, 0), second = Facts(page, 1);
        QVERIFY(first.completed && second.completed);
        QVERIFY2(first.file.endsWith(".mp3") && QFileInfo(first.file).isFile(),
                 qPrintable(first.file));
        QCOMPARE(second.file, first.file.chopped(4) + " (2).mp3");
        QVERIFY(QFileInfo(second.file).isFile());
        QCOMPARE(QFileInfo(second.file).absolutePath(), folder);
        QCOMPARE(second.url, env->Watch("demo"));
        QCOMPARE(second.kind, 0);
        QCOMPARE(second.quality, 1);

        env->opened.clear();
        DoubleClick(grid, 1);
        QCOMPARE(RightClick(page, 1, "Open folder"), Entries(false, true, true, true, false, true));
        QCOMPARE(RightClick(page, 0, "Copy address"),
                 Entries(false, true, true, true, false, true));
        QCOMPARE(env->opened.size(), size_t(2));
        QVERIFY(env->opened[0].first == ShellVerb::OpenFile);
        QCOMPARE(env->opened[0].second, second.file);
        QVERIFY(env->opened[1].first == ShellVerb::Explore);
        QCOMPARE(env->opened[1].second, folder);
        QCOMPARE(QApplication::clipboard()->text(), env->Watch("demo"));

        // A failed conversion keeps the video: it can be opened, and the job started again.
        const QString failing = env->folder.path() + "/failing-ffmpeg";
        QFile script(failing);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'broken converter' >&2\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("MELODRIFT_FFMPEG", failing.toLocal8Bit());
        start("demo");
        // Why first, in the converter's words, then what became of the video.
        QVERIFY(AnswerBox("jobMessage", QMessageBox::Ok, 60000)
                    .contains("broken converter. Converting the audio failed."));
        QTRY_VERIFY(RowEnded(page, 2));
        QVERIFY(!Facts(page, 2).completed);
        QVERIFY(QFileInfo(Facts(page, 2).file).isFile());
        QCOMPARE(RightClick(page, 2), Entries(false, true, true, true, true, true));
        qunsetenv("MELODRIFT_FFMPEG");

        // A cancelled job left no finished file; "Download again" starts its address with its own
        // kind and quality, though the Main page now says "Video" and "Best Available".
        start("slow");
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 4, 20000);
        QTest::mouseClick(main.btnStop, Qt::LeftButton);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_VERIFY(RowEnded(page, 3));
        DoubleClick(grid, 3);
        QCOMPARE(env->opened.size(), size_t(2));
        main.rbVideo->click();
        // A stop after the first bytes keeps them in a part, whose folder the row then offers;
        // one before them keeps nothing. Which it was is the machine's timing.
        const bool keptPart = !QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty();
        QCOMPARE(RightClick(page, 3, "Download again"),
                 Entries(false, false, keptPart, true, true, true));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 5, 20000);
        const JobId again = RowJob(page, 4);
        QVERIFY(!RowEnded(page, 4));
        QCOMPARE(Facts(page, 4).url, env->Watch("slow"));
        QCOMPARE(Facts(page, 4).kind, 0);
        QCOMPARE(Facts(page, 4).quality, 1);
        QCOMPARE(RightClick(page, 4), Entries(true, false, false, true, false, true));

        // The failed conversion's row and the running job's stay.
        QCOMPARE(RightClick(page, -1, "Remove finished rows"),
                 Entries(false, false, false, false, false, true));
        QCOMPARE(Rows(grid), 2);
        QCOMPARE(RowJob(page, 1), again);
        QCOMPARE(RightClick(page, -1), Entries(false, false, false, false, false, false));

        // "Stop" in the running row's menu stops its job.
        QCOMPARE(RightClick(page, 1, "Stop"), Entries(true, false, false, true, false, false));
        // Whether the job asks about its end is not the row's affair: any box is answered.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QMessageBox* box : OpenBoxes("jobMessage")) box->done(QMessageBox::Ok);
                return RowEnded(page, 1);
            },
            30000));
        QCOMPARE(
            grid->model()->index(1, MultipleDownPage::kColumnProgress).data(kRowStateRole).toInt(),
            static_cast<int>(RowState::Stopped));
    }

    // Delete takes the chosen row only: the row that moves up into its place is not chosen, so a
    // second Delete removes nothing. With no rows left, the grid says links can be dropped on it,
    // in a colour that can be read on the grid (the skin's own placeholder colour could not).
    void deleteChoosesNoNextRowAndTheEmptyGridHints() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        QTableView* grid = page.Grid();
        // Text in the middle of the grid, below where three rows reach, that stands out from the
        // grid as ordinary text must (its strokes' cores, at least).
        const QColor background = grid->palette().color(QPalette::Base);
        const auto hinted = [&] {
            const QImage shown = grid->viewport()->grab().toImage();
            double strongest = 1;
            for (int y = shown.height() / 2 - 12; y < shown.height() / 2 + 12; ++y)
                for (int x = 0; x < shown.width(); ++x)
                    strongest =
                        std::max(strongest, ContrastRatio(shown.pixelColor(x, y), background));
            return strongest >= 4.5;
        };
        QVERIFY(Rows(grid) == 0);
        QVERIFY(hinted());
        page.Rows().AddLink(900001, "https://v.test/watch?v=one", 0, 1, true);
        page.Rows().AddLink(900002, "https://v.test/watch?v=two", 0, 1, true);
        page.Rows().AddLink(900003, "https://v.test/watch?v=three", 0, 1, true);
        page.Rows().CancelWaiting(900001);
        page.Rows().CancelWaiting(900002);
        page.Rows().CancelWaiting(900003);
        QVERIFY(!hinted());
        Select(page, 1);
        QTest::mouseClick(page.Form().btnDelete, Qt::LeftButton);
        QCOMPARE(Rows(grid), 2);
        QVERIFY(grid->selectionModel()->selectedRows().isEmpty());
        QTest::mouseClick(page.Form().btnDelete, Qt::LeftButton);
        QCOMPARE(Rows(grid), 2);
        QCOMPARE(Cell(grid, 1, MultipleDownPage::kColumnVideo),
                 QString("https://v.test/watch?v=three"));
        page.Rows().RemoveFinished();
        QCOMPARE(Rows(grid), 0);
        QVERIFY(hinted());
    }

    // The menu is a dark panel over the dark grid: its edge shows where it ends, and its dimmed
    // entries stay readable on it (WCAG's least contrast for the parts of a control).
    void rowMenuStandsOutFromTheGrid() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(1);
        MultipleDownPage& page = window->MultiPage();
        const QImage grid = page.Grid()->viewport()->grab().toImage();
        // The grid's own colour, in a corner: its middle holds the empty grid's hint.
        const QColor behind = grid.pixelColor(2, grid.height() - 3);
        constexpr double kLeast = 3.0;
        bool looked = false;
        const auto look = [&](QMenu& menu) {
            looked = true;
            const QImage shot = menu.grab().toImage();
            const int right = shot.width() - 1, bottom = shot.height() - 1;
            for (const QPoint edge : {QPoint(0, bottom / 2), QPoint(right, bottom / 2),
                                      QPoint(right / 2, 0), QPoint(right / 2, bottom)})
                QVERIFY2(ContrastRatio(shot.pixelColor(edge), behind) >= kLeast,
                         qPrintable(QString("edge at %1,%2: %3 on the grid's %4")
                                        .arg(edge.x())
                                        .arg(edge.y())
                                        .arg(shot.pixelColor(edge).name(), behind.name())));
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                QVERIFY(!action->isEnabled());  // nothing applies below the rows of an empty grid
                const QRect place = menu.actionGeometry(action);
                const QColor panel = shot.pixelColor(place.left() + 1, place.center().y());
                double ink = 1.0;
                for (int y = place.top(); y <= place.bottom(); ++y)
                    for (int x = place.left(); x <= place.right(); ++x)
                        ink = std::max(ink, ContrastRatio(shot.pixelColor(x, y), panel));
                QVERIFY2(ink >= kLeast, qPrintable(action->text() + QString(": %1").arg(ink)));
            }
        };
        QCOMPARE(RightClick(page, -1, {}, look), Entries(false, false, false, false, false, false));
        QVERIFY(looked);
    }

    void openExploresTheMainPagesFolderBox() {
        auto window = env->OpenWindow();
        window->MainPage().Form().edSaveFolder->setText("/no/such/folder");
        QTest::mouseClick(window->MultiPage().Form().btnOpen, Qt::LeftButton);
        QTest::mouseClick(window->MainPage().Form().btnOpen, Qt::LeftButton);
        QCOMPARE(env->opened.size(), size_t(2));
        for (const auto& open : env->opened) {
            QVERIFY(open.first == ShellVerb::Explore);
            QCOMPARE(open.second, QString("/no/such/folder"));
        }
    }

    void progressCellArrangesTextAndBar_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bar");
        QTest::newRow("empty") << 0 << 120 << "0%" << true;
        QTest::newRow("half") << 50 << 120 << "50%" << true;
        QTest::newRow("full") << 100 << 120 << "100%" << true;
        QTest::newRow("too narrow for a bar") << 50 << 30 << "50%" << false;
    }
    void progressCellArrangesTextAndBar() {
        QFETCH(int, value);
        QFETCH(int, width);
        CProgressItem item(value);
        QCOMPARE(item.m_nTotal, 100);
        QFont font;
        QFontMetrics metrics(font);
        const QRect cell(10, 0, width, 24);
        const auto layout = item.Arrange(cell, metrics);
        QTEST(layout.text, "text");
        QTEST(layout.hasBar, "bar");
        QCOMPARE(layout.textRect, cell.adjusted(2, 0, -2, 0));
        const int frameLeft = cell.left() + 2 + metrics.horizontalAdvance(layout.text) + 2;
        QCOMPARE(layout.frame.left(), frameLeft);
        QCOMPARE(layout.frame.right(), cell.right() - 4);
        QCOMPARE(layout.frame.top(), cell.top() + 4);
        QCOMPARE(layout.frame.bottom(), cell.bottom() - 4);
        if (layout.hasBar) {
            QCOMPARE(layout.filled.left(), layout.frame.left());
            QCOMPARE(layout.filled.width(), layout.frame.width() * value / 100);
        }
    }

    void progressCellPaintsTheBarsShare() {
        QFont font;
        QFontMetrics metrics(font);
        const QSize size(120, 24);
        CProgressItem empty(0), half(50);
        const QImage none = Draw(empty, size);
        const QImage some = Draw(half, size);
        const auto layout = half.Arrange(QRect(QPoint(0, 0), size), metrics);
        const int y = layout.frame.center().y();
        // Inside the left half the filled part differs from an empty bar; the right half agrees.
        QVERIFY(none.pixel(layout.frame.left() + layout.frame.width() / 4, y) !=
                some.pixel(layout.frame.left() + layout.frame.width() / 4, y));
        QCOMPARE(none.pixel(layout.frame.right() - 3, y), some.pixel(layout.frame.right() - 3, y));

        // Too narrow: nothing beside the text.
        const QSize narrow(30, 24);
        const QImage small = Draw(half, narrow);
        const int textEnd = 2 + metrics.horizontalAdvance("50%");
        for (int x = textEnd + 1; x < narrow.width(); ++x)
            QCOMPARE(small.pixel(x, narrow.height() / 2), QColor(Qt::white).rgb());
    }
};

QTEST_MAIN(MultipleDownPageTest)
#include "multiple_down_page_test.moc"
