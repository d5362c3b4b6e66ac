/*
 * Checks the program's start and end against a real settings file. One test launches the built
 * program named by MELODRIFT_PROGRAM; the others build CMelodriftApp in this process and queue
 * timers first, because the window opens and is worked inside InitInstance, so only callbacks
 * queued beforehand can drive it. The window is closed by reject, and ExitInstance then writes the
 * settings, which the test reads back.
 */
#include <QProcess>
#include <QTimer>

#include "gui_fixture.h"
#include "platform/registry.h"
#include "ui/melodrift_app.h"
#include "ui_downloader_page.h"

// The application's start and end: settings read once before the window, written once after.
class AppExitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    // Returns the first visible main window among the top-level widgets, or nullptr while none is
    // shown yet.
    static CMelodriftDlg* MainWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CMelodriftDlg*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

private slots:
    void initTestCase() { env = std::make_unique<GuiFixture>(); }
    void cleanupTestCase() { env.reset(); }

    // The real program file: it starts, shows its window and keeps running until told to end.
    void programStartsAndRuns() {
        const QString program = qEnvironmentVariable("MELODRIFT_PROGRAM");
        if (program.isEmpty()) QSKIP("MELODRIFT_PROGRAM names no program file");
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(program, {});
        QVERIFY(process.waitForStarted(10000));
        // waitForFinished returns false when the process has not ended within three seconds.
        QVERIFY(!process.waitForFinished(3000));  // still running: no failure at start-up
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void settingsAreWrittenOnceAtExit() {
        const QString registry = env->folder.path() + "/user.reg";
        // Removes the file first, so that only values written in this run can be read back.
        QFile::remove(registry);
        // Loaded values reach the window, changes made in it reach the file.
        {
            auto key = platform::RegistryKey::Create(platform::RegistryRoot::CurrentUser,
                                                     kSettingsKeyPath);
            QVERIFY(key);
            // Type starts as 1, and the window shows that by checking rbVideo; clicking rbMusic
            // later makes the stored Type 0.
            QVERIFY(key->Set("Type", {platform::kRegDword, {1, 0, 0, 0}}));
        }
        // The ü makes the stored length depend on characters, not bytes: "Müsic" is five QChars.
        const QString folder = env->folder.path() + "/Müsic";
        bool typeLoaded = false;
        bool writtenEarly = true;
        // Runs inside InitInstance about 300 ms after it starts; if no window is shown by then,
        // typeLoaded stays false and writtenEarly stays true, so both checks fail.
        QTimer::singleShot(300, [&] {
            CMelodriftDlg* window = MainWindow();
            if (!window) return;
            auto& form = window->MainPage().Form();
            typeLoaded = form.rbVideo->isChecked();
            QTest::mouseClick(form.rbMusic, Qt::LeftButton);
            QTest::mouseClick(form.chkGetVideo, Qt::LeftButton);
            form.edSaveFolder->setText(folder);
            // With an empty URL the start ends in a jobMessage box, which the zero-delay timer
            // answers.
            form.edUrl->setText("");
            QTest::mouseClick(form.btnDownload, Qt::LeftButton);  // a start stores the folder
            // Nothing is written while the window is open.
            auto key =
                platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, kSettingsKeyPath,
                                            platform::RegistryAccess::Read);
            writtenEarly = key && key->Query("SavedDir").has_value();
            QTimer::singleShot(0, [] { AnswerBox("jobMessage", QMessageBox::Ok); });
            // Closing the window after three seconds lets InitInstance return.
            QTimer::singleShot(3000, [window] { window->reject(); });
        });
        int argc = 1;
        char name[] = "Melodrift";
        char* argv[] = {name, nullptr};
        CMelodriftApp app(argc, argv);
        QCOMPARE(app.InitInstance(), false);
        QVERIFY(typeLoaded);
        QVERIFY(!writtenEarly);
        app.ExitInstance();

        auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser,
                                               kSettingsKeyPath, platform::RegistryAccess::Read);
        QVERIFY(key);
        const auto saved = key->Query("SavedDir");
        QVERIFY(saved);
        QCOMPARE(saved->type, platform::kRegSz);
        const QString text = QString::fromStdString(folder.toStdString());
        // A string value is stored as UTF-16 with a terminator: a folder path of n characters
        // takes 2n + 2 bytes.
        QCOMPARE(qsizetype(saved->data.size()), (text.size() + 1) * 2);
        const struct {
            const char* name;
            std::int32_t value;
        } numbers[] = {{"HUE", 32}, {"Satu", 88}, {"DelVideoCheck", 0}, {"Type", 0}};
        for (const auto& number : numbers) {
            const auto value = key->Query(number.name);
            QVERIFY2(value, number.name);
            QCOMPARE(value->type, platform::kRegBinary);
            // Each number is read back as four raw bytes, and memcpy reads them in host byte
            // order.
            QCOMPARE(value->data.size(), size_t(4));
            std::int32_t stored = 0;
            std::memcpy(&stored, value->data.data(), 4);
            QCOMPARE(stored, number.value);
        }
    }

    // A save that cannot be stored is told once, in a box, after the window is gone.
    void failedSaveIsToldInABoxAtExit() {
        const QString plain = env->folder.path() + "/plain";
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The registry file would have to lie inside a regular file, so creating it fails with
        // "Not a directory".
        qputenv("MELODRIFT_REGISTRY", (plain + "/user.reg").toUtf8());  // under a plain file
        QTimer::singleShot(300, [] {
            if (CMelodriftDlg* window = MainWindow()) window->reject();
        });
        int argc = 1;
        char name[] = "Melodrift";
        char* argv[] = {name, nullptr};
        CMelodriftApp app(argc, argv);
        app.InitInstance();
        QString told;
        int boxes = 0;
        // Queued before ExitInstance, this fires inside the box's own event loop. boxes counts the
        // answered box plus any still open, so a second box would make it 2.
        QTimer::singleShot(0, [&] {
            told = AnswerBox("settingsMessage", QMessageBox::Ok);
            boxes = 1 + int(OpenBoxes("settingsMessage").size());
        });
        app.ExitInstance();
        // Restored before the checks, because a failing QVERIFY returns early and would otherwise
        // leave later tests writing under the plain file.
        qputenv("MELODRIFT_REGISTRY", (env->folder.path() + "/user.reg").toUtf8());
        QVERIFY2(told.startsWith("Settings not saved: cannot write " + plain), qPrintable(told));
        QVERIFY2(told.contains("Not a directory"), qPrintable(told));
        QCOMPARE(boxes, 1);
    }
};

QTEST_MAIN(AppExitTest)
#include "app_exit_test.moc"
