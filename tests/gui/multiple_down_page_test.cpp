#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTabWidget>

#include "gui_fixture.h"
#include "jobs/multiple_down_page.h"
#include "jobs/progress_item.h"
#include "net/web_grab.h"
#include "ui_downloader_page.h"
#include "ui_multiple_down_page.h"

class MultipleDownPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    static void Select(MultipleDownPage& page, int row) {
        page.Grid()->selectRow(row);
        page.Grid()->setCurrentCell(row, 0);
    }

    // The slot a running job holds, -1 when it has ended.
    static int SlotOf(JobId job) {
        for (int slot = 0; slot < kMaxJobs; ++slot)
            if (job != 0 && JobOfSlot(slot) == job)
                return slot;
        return -1;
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
        QTableWidget* grid = page.Grid();
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QString("Video"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("Speed"));
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QString("Progress"));
        QCOMPARE(grid->verticalHeader()->width(), 30);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->y(), page.Form().btnStop->geometry().bottom() + 1 + 6);
    }

    void rowsTakeOnlyTheirOwnJobsStatus() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        page.AddJobRow("First.mp4", JobId(1001));
        page.UpdateJobRow("first job's text", 30, 1001);
        page.AddJobRow("Second.flv", JobId(1002));
        page.UpdateJobRow("second job's text", 70, 1002);
        page.UpdateJobRow("Converting...", -1, 1002);

        QTableWidget* grid = page.Grid();
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 1)->text(), QString("first job's text"));
        QCOMPARE(grid->item(0, 2)->data(Qt::DisplayRole).toInt(), 30);
        QCOMPARE(grid->item(1, 0)->text(), QString("Second.flv"));
        QCOMPARE(grid->item(1, 1)->text(), QString("Converting..."));
        QCOMPARE(grid->item(1, 2)->data(Qt::DisplayRole).toInt(), 70);
        for (int column = 0; column < 3; ++column)
            QVERIFY(!(grid->item(1, column)->flags() & Qt::ItemIsEditable));

        // A job with no row changes nothing; an ended job's row keeps what it shows.
        page.UpdateJobRow("nobody's", 10, 1005);
        page.EndJobRow(1001);
        page.UpdateJobRow("too late", 90, 1001);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 1)->text(), QString("first job's text"));
        QCOMPARE(grid->item(0, 2)->data(Qt::DisplayRole).toInt(), 30);
    }

    void stopAndDeleteActOnTheChosenRowsJob() {
        auto window = env->OpenWindow();
        MultipleDownPage& page = window->MultiPage();
        auto& main = window->MainPage().Form();
        QTableWidget* grid = page.Grid();

        // Nothing chosen: nothing happens.
        page.OnStopRow();
        page.OnDeleteRow();

        main.edUrl->setText(env->Watch("slow"));
        QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 1, 20000);
        QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 2, 20000);
        const int firstSlot = SlotOf(page.RowJob(0));
        const int secondSlot = SlotOf(page.RowJob(1));
        QVERIFY(firstSlot >= 0 && secondSlot >= 0);

        // Stop on the first row stops the first job only.
        Select(page, 0);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_COMPARE(g_nActiveJobs.load(), 1);
        QCOMPARE(g_webGrabPool[secondSlot].m_lStop.load(), 0);
        QCOMPARE(grid->rowCount(), 2);

        // A new job on the freed slot: the old row no longer reaches any job.
        QTest::mouseClick(main.btnDownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 3, 20000);
        QCOMPARE(SlotOf(page.RowJob(2)), firstSlot);
        Select(page, 0);
        QTest::mouseClick(page.Form().btnStop, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(g_nActiveJobs.load(), 2);
        QCOMPARE(g_webGrabPool[firstSlot].m_lStop.load(), 0);

        // Delete on the second job's row: the job stops and the row goes at once.
        const JobId secondJob = page.RowJob(1);
        Select(page, 1);
        QTest::mouseClick(page.Form().btnDelete, Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(page.RowOfJob(secondJob), -1);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_COMPARE(g_nActiveJobs.load(), 1);
        QCOMPARE(grid->rowCount(), 2);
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
