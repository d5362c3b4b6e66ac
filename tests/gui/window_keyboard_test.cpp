// The Main page from the keyboard and the clipboard: Enter starts, Tab leaves the grid, the
// focused button shows it, a typed link outlives the program's own boxes, and completing a
// folder never stops the window.
#include <sys/stat.h>

#include <QClipboard>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>

#include "gui_fixture.h"
#include "ui/folder_completer.h"
#include "ui/multiple_down_page.h"
#include "ui/sheet_state.h"
#include "ui_downloader_page.h"

// One GuiFixture serves every test function. Each function opens a window of its own, and cleanup
// waits for all started jobs to end before the next function.
class WindowKeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

private slots:
    void initTestCase() { env = std::make_unique<GuiFixture>(); }
    void cleanup() { QVERIFY(DrainJobs()); }
    void cleanupTestCase() { env.reset(); }

    void enterInTheAddressBoxStarts() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        window->activateWindow();
        form.edUrl->setFocus();
        // "slow" keeps the job running long enough for the Stop button to be seen enabled.
        form.edUrl->setText(env->Watch("slow"));
        QTest::keyClick(form.edUrl, Qt::Key_Return);
        QTRY_VERIFY(form.btnStop->isEnabled());
        QTRY_COMPARE(g_nActiveJobs.load(), 1);  // the job counts itself on its own thread
        // Clicking Stop leaves the job ending on its own thread; cleanup's DrainJobs waits for it.
        QTest::mouseClick(form.btnStop, Qt::LeftButton);
    }

    void tabLeavesTheGrid() {
        auto window = env->OpenWindow();
        window->activateWindow();
        window->Sheet()->setCurrentIndex(kTabMulti);
        MultipleDownPage& page = window->MultiPage();
        AddJobRow(page, "First.mp4", JobId(1));
        AddJobRow(page, "Second.mp4", JobId(2));
        QTableView* grid = page.Grid();
        grid->setFocus();
        // A selected row gives the grid a current cell, the case in which Tab could move between
        // cells instead of leaving the grid.
        SelectRow(grid, 0);
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());
        QVERIFY(QApplication::focusWidget() != nullptr);
    }

    void focusedButtonLooksDifferent() {
        auto window = env->OpenWindow();
        window->activateWindow();
        QPushButton* button = window->MainPage().Form().btnOpen;
        const auto picture = [button] {
            // Repainting first makes the grab show the current focus state rather than a drawing
            // still pending.
            button->repaint();
            return button->grab().toImage();
        };
        window->MainPage().Form().edUrl->setFocus();
        QTRY_VERIFY(!button->hasFocus());
        const QImage unfocused = picture();
        // Focus is given for the same reason Tab would give it.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QImage focused = picture();
        QCOMPARE(focused.size(), unfocused.size());
        QVERIFY2(focused != unfocused, "the focused button is drawn like the unfocused one");
    }

    void typedLinkOutlivesTheProgramsOwnBox() {
        auto window = env->OpenWindow();
        window->activateWindow();
        // Waiting for activation makes the typed keys reach the address box.
        QTRY_VERIFY(window->isActiveWindow());
        QLineEdit* address = window->MainPage().Form().edUrl;
        address->setFocus();
        address->clear();
        QTest::keyClicks(address, "http://typed.test/watch");
        // A box of the program's own takes focus and gives it back, whatever the clipboard holds.
        QMessageBox box(QMessageBox::Information, "Melodrift", "A word from the program.",
                        QMessageBox::Ok, window.get());
        // One clipboard holds a link inside other text and one holds a bare link. The typed
        // address must survive both.
        for (const char* clipboard : {"Meeting notes: call Anna at 3pm\nhttp://elsewhere.test/v",
                                      "http://elsewhere.test/v"}) {
            QApplication::clipboard()->setText(clipboard);
            box.show();
            QTRY_VERIFY(box.isActiveWindow());
            box.close();
            window->activateWindow();
            QTRY_VERIFY(window->isActiveWindow());
            // Gives any reaction to the window becoming active time to run before the address is
            // compared.
            QTest::qWait(100);
            QCOMPARE(address->text(), QString("http://typed.test/watch"));
        }
    }

    // A pipe nobody writes blocks whoever opens it; the kernel's log blocks a reader as well.
    void completingAFolderNeverBlocks_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("subFolder");
        const QString pipes = env->folder.filePath("pipes/");
        QDir().mkpath(pipes + "inner");
        ::mkfifo(QFile::encodeName(pipes + "waiting").constData(), 0600);
        QTest::newRow("a folder with a pipe") << pipes << pipes + "inner";
        QTest::newRow("/proc") << QString("/proc/") << QString("/proc/self");
    }
    void completingAFolderNeverBlocks() {
        QFETCH(QString, folder);
        QFETCH(QString, subFolder);
        auto window = env->OpenWindow();
        window->activateWindow();
        QLineEdit* box = window->MainPage().Form().edSaveFolder;
        auto* completer = qobject_cast<FolderCompleter*>(box->completer());
        QVERIFY(completer);
        box->setFocus();
        box->clear();
        // The window keeps answering: a timer of its own keeps firing while the folder is read.
        int ticks = 0;
        QTimer beat;
        // A blocked read on the GUI thread would stop these ticks along with the window.
        connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
        beat.start(10);
        QTest::keyClicks(box, folder);
        // Waits until the completer reports the typed folder, trailing slash included, as the one
        // it has listed.
        QTRY_COMPARE(completer->Listed(), folder);
        QVERIFY(ticks > 0);
        QStringList offered;
        for (int row = 0; row < completer->model()->rowCount(); ++row)
            offered << completer->model()->index(row, 0).data().toString();
        // On failure, the message shows every entry that was offered.
        QVERIFY2(offered.contains(subFolder), qPrintable(offered.join(' ')));
        QVERIFY(!offered.contains(folder + "waiting"));
        QVERIFY(!offered.contains("/proc/kmsg"));
    }
};

// QTEST_MAIN builds the application and runs the private slots as test functions, with
// initTestCase, cleanup and cleanupTestCase called around them.
QTEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
