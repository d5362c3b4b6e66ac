// The window's layout against the screen it opens on: it fits the screen, frame included, the
// pages follow the window as it grows, the grid's title column takes the room, and the widths
// the user gives the columns come back at the next start. ctest runs it on the usual display
// and on displays of its own (LAYOUT_TEST_SCREEN): 800x600, and 1600x1200 at font DPI 192.
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "gui_fixture.h"
#include "own_display.h"
#include "ui/melodrift_app.h"
#include "ui/sheet_state.h"
#include "ui_downloader_page.h"
#include "ui_melodrift_dlg.h"

namespace {

// The visible window of the program, while the application object runs it.
CMelodriftDlg* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CMelodriftDlg*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// A control's place in its window.
QRect InWindow(const QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

// The scroll area that holds a page of the sheet.
QScrollArea* AreaOf(QWidget* page) {
    for (QWidget* at = page->parentWidget(); at; at = at->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(at)) return area;
    return nullptr;
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        const QScreen* screen = QGuiApplication::primaryScreen();
        qInfo("screen %dx%d, device pixel ratio %.1f, font %s", screen->size().width(),
              screen->size().height(), screen->devicePixelRatio(),
              qPrintable(QApplication::font().toString()));
    }
    void init() { g_settings.ColumnWidths.clear(); }
    void cleanupTestCase() { env.reset(); }

    void windowFitsTheScreen() {
        auto window = env->OpenWindow();
        const QRect room = window->screen()->availableGeometry();
        QTRY_VERIFY2(room.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 at %3,%4 on a screen of %5x%6")
                                    .arg(window->frameGeometry().width())
                                    .arg(window->frameGeometry().height())
                                    .arg(window->frameGeometry().x())
                                    .arg(window->frameGeometry().y())
                                    .arg(room.width())
                                    .arg(room.height())));
        // Everything on the window's edge is inside it: Skin, Update, About, the sheet.
        auto& form = window->Form();
        for (QWidget* control :
             {static_cast<QWidget*>(form.btnSkin), static_cast<QWidget*>(form.btnUpdate),
              window->findChild<QWidget*>("aboutButton"), static_cast<QWidget*>(window->Sheet())})
            QVERIFY2(window->rect().contains(InWindow(control)), qPrintable(control->objectName()));
        // The Main page is shown whole, with nothing to scroll to.
        QScrollArea* area = AreaOf(&window->MainPage());
        QVERIFY(area);
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());
        QVERIFY(area->viewport()->rect().contains(
            InWindow(&window->MainPage()).translated(-InWindow(area->viewport()).topLeft())));
        // The window's minimum fits the screen too, so the user can never be made to overflow it.
        QVERIFY(window->minimumWidth() <= room.width() && window->minimumHeight() <= room.height());
    }

    // A screen smaller than the Main page: the page scrolls inside a window that still fits.
    void aPageLargerThanTheScreenScrolls() {
        auto window = env->OpenWindow();
        QScrollArea* area = AreaOf(&window->MainPage());
        const QSize page = window->MainPage().minimumSize();
        // The area 60 pixels narrower and lower than the page.
        const QSize spare = area->viewport()->size() - page;
        window->setMinimumSize(0, 0);
        window->resize(window->size() - spare - QSize(60, 60));
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(area->horizontalScrollBar()->isVisible());
        QCOMPARE(window->MainPage().size(), page);
        // Scrolling brings the far corner in, with its controls at their places.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QPushButton* stop = window->MainPage().Form().btnStop;
        QVERIFY(area->viewport()->rect().contains(
            QRect(stop->mapTo(area->viewport(), QPoint(0, 0)), stop->size())));
    }

    void mainPageFollowsTheWindow() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        const QRect url = form.edUrl->geometry();
        const int helpGap = window->MainPage().width() - form.btnHelp->x();
        const int openGap = window->MainPage().width() - form.btnOpen->x();
        const QRect music = form.rbMusic->geometry();
        const QRect skin = InWindow(window->Form().btnSkin);
        window->resize(window->width() + 150, window->height() + 90);
        QTRY_COMPARE(form.edUrl->width(), url.width() + 150);
        QCOMPARE(form.edUrl->pos(), url.topLeft());
        QCOMPARE(window->MainPage().width() - form.btnHelp->x(), helpGap);
        QCOMPARE(window->MainPage().width() - form.btnOpen->x(), openGap);
        QCOMPARE(form.rbMusic->geometry(), music);
        QCOMPARE(InWindow(window->Form().btnSkin), skin.translated(150, 0));
        // The folder button stays inside the right end of its box.
        auto* browse = form.edSaveFolder->findChild<QWidget*>("browseButton");
        QVERIFY(browse);
        QVERIFY(form.edSaveFolder->rect().contains(browse->geometry()));
        QVERIFY(browse->geometry().right() >= form.edSaveFolder->width() - 4);
    }

    void gridGrowsWithTheWindow() {
        auto window = env->OpenWindow();
        window->Sheet()->setCurrentIndex(kTabMulti);
        MultipleDownPage& page = window->MultiPage();
        for (JobId job = 1; job <= 40; ++job)
            AddJobRow(page, QStringLiteral("Tune %1.mp4").arg(job), job);
        QTableView* grid = page.Grid();
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        // From a window wide enough for every column at its usual width.
        window->resize(window->width() + std::max(0, page.GridWidthNeeded() - page.width()),
                       window->height());
        QTRY_VERIFY(page.width() >= page.GridWidthNeeded());
        QCoreApplication::sendPostedEvents();  // the columns settle to the new width
        const auto rowsInSight = [grid] {
            return grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0);
        };
        const int rowsBefore = rowsInSight();
        const QSize gridBefore = grid->size();
        std::vector<int> widths;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            widths.push_back(grid->columnWidth(column));

        window->resize(window->width() + 160, window->height() + 200);
        QTRY_COMPARE(grid->height(), gridBefore.height() + 200);
        QCOMPARE(grid->width(), gridBefore.width() + 160);
        QVERIFY2(rowsInSight() > rowsBefore + 4,
                 qPrintable(QStringLiteral("%1 rows, then %2").arg(rowsBefore).arg(rowsInSight())));
        // The title takes the room; every other column keeps its width.
        QTRY_COMPARE(grid->columnWidth(MultipleDownPage::kColumnVideo),
                     widths[MultipleDownPage::kColumnVideo] + 160);
        for (int column = 1; column < grid->model()->columnCount(); ++column)
            QCOMPARE(grid->columnWidth(column), widths[static_cast<size_t>(column)]);
    }

    // Two runs of the program in the same settings file: the widths set in the first are the
    // widths of the second.
    void columnWidthsSurviveARestart() {
        const int wider = 37;
        std::vector<int> first;
        QTimer::singleShot(300, [&] {
            CMelodriftDlg* window = ShownWindow();
            if (!window) return;
            QHeaderView* header = window->MultiPage().Grid()->horizontalHeader();
            // The user drags the edges of two columns.
            header->resizeSection(MultipleDownPage::kColumnSpeed,
                                  header->sectionSize(MultipleDownPage::kColumnSpeed) + wider);
            header->resizeSection(MultipleDownPage::kColumnSize,
                                  header->sectionSize(MultipleDownPage::kColumnSize) + wider);
            for (int column = 0; column < header->count(); ++column)
                first.push_back(header->sectionSize(column));
            window->reject();
        });
        int argc = 1;
        char name[] = "Melodrift";
        char* argv[] = {name, nullptr};
        {
            CMelodriftApp app(argc, argv);
            app.InitInstance();
            app.ExitInstance();
        }
        QVERIFY(!first.empty());
        g_settings.ColumnWidths.clear();

        std::vector<int> second;
        QTimer::singleShot(300, [&] {
            CMelodriftDlg* window = ShownWindow();
            if (!window) return;
            QHeaderView* header = window->MultiPage().Grid()->horizontalHeader();
            for (int column = 0; column < header->count(); ++column)
                second.push_back(header->sectionSize(column));
            window->reject();
        });
        {
            CMelodriftApp app(argc, argv);
            app.InitInstance();
            app.ExitInstance();
        }
        QCOMPARE(second.size(), first.size());
        // The title column takes what the others leave, at whatever width the window opens.
        for (size_t column = 1; column < first.size(); ++column)
            QCOMPARE(second[column], first[column]);
    }
};

int main(int argc, char** argv) {
    const OwnDisplay display(qEnvironmentVariable("LAYOUT_TEST_SCREEN").toStdString());
    QApplication application(argc, argv);
    WindowLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_layout_test.moc"
