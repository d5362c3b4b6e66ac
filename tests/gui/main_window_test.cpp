/*
 * Qt Test cases that drive the main window through one GuiFixture, made in initTestCase and kept
 * in env for the whole run. Before each test, init empties the fixture's opened list, so every
 * count of shell opens covers only that test. Each test opens a fresh window with OpenWindow and
 * acts on it with simulated clicks, sent events or emitted signals. It then checks the widgets,
 * shared globals such as g_nLastDownloadPage and g_settings, the fixture's opened list and the
 * demo site's recorded requests.
 */
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "gui_fixture.h"
#include "ui/about_dlg.h"
#include "ui/sheet_state.h"
#include "ui/skin_manager.h"
#include "ui/skin_style.h"
#include "ui_about_dlg.h"
#include "ui_downloader_page.h"
#include "ui_melodrift_dlg.h"

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    // Sends the activation change straight to the window, which handles it before sendEvent
    // returns, so no test waits on the window manager to move focus.
    void Activate(QWidget* window, QEvent::Type type = QEvent::WindowActivate) {
        QEvent change(type);
        QApplication::sendEvent(window, &change);
    }

private slots:
    void initTestCase() { env = std::make_unique<GuiFixture>(); }
    void init() { env->opened.clear(); }
    void cleanupTestCase() { env.reset(); }

    void startUpShowsMainWithBothDownloadPagesMade() {
        // Starting from 1 shows that start-up still lands on tab 0 and writes 0 back to the
        // global, as checked further down.
        g_nLastDownloadPage = 1;
        auto window = env->OpenWindow();
        QTabWidget* sheet = window->Sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->count(), 3);
        QCOMPARE(sheet->tabText(0), QString("Main"));
        QCOMPARE(sheet->tabText(1), QString("Multiple Downloading"));
        QCOMPARE(sheet->tabText(2), QString("Converter"));
        QCOMPARE(sheet->currentIndex(), 0);
        QVERIFY(window->MainPage().IsInitialised());
        QVERIFY(window->MultiPage().IsInitialised());
        QVERIFY(window->MultiPage().Grid());
        QCOMPARE(g_nLastDownloadPage, 0);
        QCOMPARE(window->windowTitle(), QString("Melodrift"));
        // At least the template's size, grown as far as our font needs, and the sheet inside it.
        QVERIFY(window->width() >= 560 && window->height() >= 453);
        QVERIFY(window->rect().contains(sheet->geometry()));
        // The sheet sits 7 pixels left of and above the placeholder.
        QCOMPARE(sheet->pos(), window->Form().frameSheet->pos() - QPoint(7, 7));
        QCOMPARE(window->Form().banner->cursor().shape(), Qt::PointingHandCursor);
        // Plain rounded tabs, each in the next of the skin's tab colours.
        QTabBar* tabs = sheet->tabBar();
        QCOMPARE(tabs->shape(), QTabBar::RoundedNorth);
        QVERIFY(SkinStyle::AutoTabColours(tabs));
        const std::vector<QColor>& colours = SkinManager::Current().TabColours();
        QVERIFY(!colours.empty());
        // Tab colours wrap: with two skin colours, tabs 0, 1 and 2 take colours 0, 1 and 0.
        for (int i = 0; i < tabs->count(); ++i)
            QCOMPARE(SkinStyle::TabColour(tabs, i), colours[i % colours.size()]);
        // Lets queued events run, so an open of the converter page posted during start-up would
        // have reached opened before the check.
        QTest::qWait(50);
        QVERIFY(env->opened.empty());  // the converter page was not opened
    }

    void skinGetsTheStoredColours_data() {
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("satu");
        QTest::addColumn<double>("offset");
        // In every row the expected offset is (satu − 100) / 100: for example, 88 gives −0.12 and
        // 200 gives 1.0. The hue comes back unchanged as the shift.
        QTest::newRow("defaults") << 32 << 88 << -0.12;
        QTest::newRow("neutral") << 0 << 100 << 0.0;
        QTest::newRow("most") << 10 << 200 << 1.0;
        QTest::newRow("least") << 359 << 84 << -0.16;
    }
    void skinGetsTheStoredColours() {
        QFETCH(int, hue);
        QFETCH(int, satu);
        QFETCH(double, offset);
        g_settings.HUE = hue;
        g_settings.Satu = satu;
        auto window = env->OpenWindow();
        QCOMPARE(SkinManager::Current().HueShift(), double(hue));
        QVERIFY(qAbs(SkinManager::Current().SaturationOffset() - offset) < 1e-9);
        // Puts back the defaults row's values, so that later tests open windows with them.
        g_settings.HUE = 32;
        g_settings.Satu = 88;
    }

    void converterTabOpensThePageAndGoesBack_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("from Main") << 0;
        QTest::newRow("from Multiple Downloading") << 1;
    }
    void converterTabOpensThePageAndGoesBack() {
        QFETCH(int, from);
        auto window = env->OpenWindow();
        QTabWidget* sheet = window->Sheet();
        sheet->setCurrentIndex(from);
        // Cleared after switching pages, so that only the converter click's open is counted.
        env->opened.clear();
        QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, {},
                          sheet->tabBar()->tabRect(2).center());
        // The click lands on tab 2, but the sheet must return to the page it left. The second
        // check after the wait shows that it stays there.
        QTRY_COMPARE(sheet->currentIndex(), from);
        QTest::qWait(50);
        QCOMPARE(sheet->currentIndex(), from);
        QCOMPARE(env->opened.size(), size_t(1));
        QCOMPARE(env->opened[0].second, QString("http://home.test/converter.html"));
        QCOMPARE(g_nLastDownloadPage, from);
    }

    // The window's own activation and deactivation never overwrite what the user typed.
    void activationKeepsWhatTheUserTyped() {
        auto window = env->OpenWindow();
        QLineEdit* address = window->MainPage().Form().edUrl;
        address->setText("typed by hand");
        // Even text shaped like a video address is not pasted while the window loses focus.
        QApplication::clipboard()->setText("http://127.0.0.1/watch?v=first");
        Activate(window.get(), QEvent::WindowDeactivate);
        QCOMPARE(address->text(), QString("typed by hand"));

        QApplication::clipboard()->setText("not an address at all");
        Activate(window.get());
        QCOMPARE(address->text(), QString("typed by hand"));
    }

    void activationKeepsTheBoxWithoutClipboardText() {
        auto window = env->OpenWindow();
        QLineEdit* address = window->MainPage().Form().edUrl;

        // An image puts no text on the clipboard. After that, an empty clipboard is tried as well.
        // Neither may touch the box.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QApplication::clipboard()->setImage(picture);
        address->setText("kept");
        Activate(window.get());
        QCOMPARE(address->text(), QString("kept"));

        QApplication::clipboard()->clear();
        Activate(window.get());
        QCOMPARE(address->text(), QString("kept"));
    }

    void shellOpensGoWhereTheyShould() {
        auto window = env->OpenWindow();
        QTest::mouseClick(window->Form().banner, Qt::LeftButton);
        QTest::mouseClick(window->MainPage().Form().btnHelp, Qt::LeftButton);
        // Emitting the signal acts as a click on the promo link, without finding the link's pixels
        // in the label.
        emit window->Form().linkPromo->linkActivated("http://home.test/promo");
        QCOMPARE(env->opened.size(), size_t(3));
        QCOMPARE(env->opened[0].second, QString("http://home.test/"));
        QCOMPARE(env->opened[1].second, QString("http://home.test/faq.html"));
        QCOMPARE(env->opened[2].second, QString("http://home.test/promo"));
        for (const auto& open : env->opened) QVERIFY(open.first == ShellVerb::Open);
        QVERIFY(window->Form().linkPromo->text().contains("http://home.test/promo"));
    }

    void aboutIsTheLastMenuItemAndShowsTheBox() {
        auto window = env->OpenWindow();
        bool menuSeen = false;
        bool aboutSeen = false;
        // The context menu and the About box each run a modal loop that blocks the sendEvent
        // further down. Timers armed beforehand fire inside those loops to inspect and close them.
        // The inner timer is armed before trigger(), so it fires inside the About box's own loop.
        QTimer::singleShot(100, [&] {
            auto* menu = window->findChild<QMenu*>("systemMenu");
            // With no menu found, both flags stay false and the QVERIFY checks fail.
            if (!menu) return;
            const auto actions = menu->actions();
            // The About entry must be last, with a separator just before it.
            menuSeen = actions.size() >= 2 && actions.at(actions.size() - 2)->isSeparator() &&
                       actions.last()->text() == "&About Melodrift...";
            QTimer::singleShot(100, [&] {
                auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
                if (!about) return;
                aboutSeen = about->windowTitle() == "About Melodrift" &&
                            about->Form().lblVersion->text() == "Melodrift, Version 6.2" &&
                            about->Form().linkHome->text().contains("http://home.test/");
                // This open of the home link is the single entry checked after the menu closes.
                emit about->Form().linkHome->linkActivated("http://home.test/");
                about->accept();
            });
            actions.last()->trigger();
            menu->close();
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  window->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(window.get(), &request);
        QVERIFY(menuSeen);
        QVERIFY(aboutSeen);
        QCOMPARE(env->opened.size(), size_t(1));
        QCOMPARE(env->opened[0].second, QString("http://home.test/"));
    }

    void eachUpdateClickStartsItsOwnCheck() {
        auto window = env->OpenWindow();
        // Only requests made from here on are counted below.
        env->site.ClearRecord();
        for (int click = 0; click < 3; ++click)
            QTest::mouseClick(window->Form().btnUpdate, Qt::LeftButton);
        // Three boxes prove the three clicks were not merged into one check; 20 seconds allows for
        // the site's answers.
        QTRY_COMPARE_WITH_TIMEOUT(int(OpenBoxes("updateBox").size()), 3, 20000);
        for (QMessageBox* box : OpenBoxes("updateBox")) {
            QCOMPARE(box->text(), QString("You already have the latest version installed."));
            box->button(QMessageBox::Ok)->click();
        }
        int checks = 0;
        for (const auto& request : env->site.Requests())
            checks += request.target.rfind("/php/update.php", 0) == 0;
        QVERIFY(checks >= 3);
    }

    void anUnanswerableUpdateCheckEndsQuietlyWhenTheWindowGoes() {
        auto window = env->OpenWindow();
        QTest::mouseClick(window->Form().btnUpdate, Qt::LeftButton);
        // The box stays open until someone answers it. Closing the window here is what has to end
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("updateBox").empty(), 20000);
        window.reset();  // the box goes with the window; the check's thread is released
        QTRY_VERIFY(OpenBoxes("updateBox").empty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
