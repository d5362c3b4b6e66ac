#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include "gui_fixture.h"
#include "ui_downloader_page.h"

// The window program as a user starts it from a shell or from the desktop: its options answered
// without a display, links given on its command line, one window per settings file that later
// starts hand their links to, and the update check at start that the user may turn off.
class DesktopStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;
    QString program;
    int profiles = 0;

    // A settings file of its own for each start of a case: its window, its list, its lock.
    struct Profile {
        QString folder;
        QProcessEnvironment environment;
        QString Settings() const { return folder + "/user.reg"; }
        QString List() const { return folder + "/downloads.list"; }
    };
    Profile NewProfile() {
        Profile profile;
        profile.folder = env->folder.path() + QString("/profile%1").arg(++profiles);
        QDir().mkpath(profile.folder);
        profile.environment = QProcessEnvironment::systemEnvironment();
        profile.environment.insert("MELODRIFT_REGISTRY", profile.Settings());
        profile.environment.insert("XDG_CONFIG_HOME", profile.folder + "/config");
        return profile;
    }

    struct Ended {
        int code = -1;
        bool crashed = true;
        QString out, err;
    };
    Ended RunToEnd(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        Ended ended;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return ended;
        }
        ended.code = process.exitCode();
        ended.crashed = process.exitStatus() != QProcess::NormalExit;
        ended.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        ended.err = QString::fromLocal8Bit(process.readAllStandardError());
        return ended;
    }

    // Whether the process holds a window: its number in one of the runtime folder's locks, and
    // the socket beside that lock (the window listens a moment after it takes the lock).
    static bool HoldsWindow(const QProcess& process) {
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        for (const QString& name : runtime.entryList({"Melodrift-*.lock"}, QDir::Files)) {
            QFile lock(runtime.filePath(name));
            QString socket = name;
            socket.replace(".lock", ".socket");
            if (lock.open(QIODevice::ReadOnly) &&
                lock.readLine().trimmed().toLongLong() == process.processId() &&
                runtime.exists(socket))
                return true;
        }
        return false;
    }

    static QString Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A window closed as the system closes it: it saves its settings and its list.
    static bool Close(QProcess& process) {
        process.terminate();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QString Link(int number) const { return env->Watch("slow" + std::to_string(number)); }

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        program = qEnvironmentVariable("MELODRIFT_PROGRAM");
        // Locks and sockets of the windows go to a runtime folder of the test's own.
        const QString runtime = env->folder.path() + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        // Downloads that run as long as a case lasts.
        for (int number = 1; number <= 5; ++number) {
            demosite::Video slow;
            slow.id = "slow" + std::to_string(number);
            slow.title = "Slow " + std::to_string(number);
            slow.formats = {18};
            slow.mediaQuery = "rate=2000";
            env->site.AddVideo(slow);
        }
    }
    void init() {
        if (program.isEmpty()) QSKIP("MELODRIFT_PROGRAM names no program file");
    }
    void cleanupTestCase() { env.reset(); }

    void helpAndVersionNeedNoDisplay() {
        Profile profile = NewProfile();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            profile.environment.remove(name);
        const struct {
            QStringList arguments;
            QString startsWith;
            QString contains;
        } cases[] = {
            {{"--help"}, "Usage: Melodrift [OPTION]... [URL]...\n", "-V, --version"},
            {{"-h"}, "Usage: Melodrift [OPTION]... [URL]...\n", "Exit status:"},
            {{"--version"}, "Melodrift 6.2.0.1\n", "GPLv3+"},
            {{"-V"}, "Melodrift 6.2.0.1\n", "NO WARRANTY"},
            {{Link(1), "--help"}, "Usage: Melodrift", ""},
        };
        for (const auto& c : cases) {
            const Ended ended = RunToEnd(c.arguments, profile.environment);
            QVERIFY2(!ended.crashed, qPrintable(c.arguments.join(' ')));
            QCOMPARE(ended.code, 0);
            QVERIFY2(ended.out.startsWith(c.startsWith), qPrintable(ended.out));
            QVERIFY2(ended.out.contains(c.contains), qPrintable(ended.out));
            QCOMPARE(ended.err, QString());
        }
        QVERIFY(!QFileInfo::exists(profile.Settings()));
    }

    // No window, no abort: a line on standard error and exit code 1.
    void withoutADisplayTheStartSaysSo() {
        Profile profile = NewProfile();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            profile.environment.remove(name);
        const Ended none = RunToEnd({Link(1)}, profile.environment);
        QVERIFY(!none.crashed);
        QCOMPARE(none.code, 1);
        QVERIFY2(none.err.startsWith("Melodrift: cannot open the window, there is no display"),
                 qPrintable(none.err));
        QCOMPARE(none.out, QString());

        // A display that is named but is not there.
        profile.environment.insert("DISPLAY", ":4711");
        const Ended unreachable = RunToEnd({}, profile.environment);
        QVERIFY(!unreachable.crashed);
        QCOMPARE(unreachable.code, 1);
        QVERIFY2(unreachable.err.contains("Melodrift: cannot open the window, the display cannot "
                                          "be reached (DISPLAY=:4711)"),
                 qPrintable(unreachable.err));
        QVERIFY(!QFileInfo::exists(profile.Settings()));
    }

    void unknownOptionIsAUsageError() {
        const Ended ended = RunToEnd({"--bogus", Link(1)}, NewProfile().environment);
        QVERIFY(!ended.crashed);
        QCOMPARE(ended.code, 2);
        QCOMPARE(ended.err, QString("Melodrift: unknown option '--bogus'\n"
                                    "Try 'Melodrift --help' for more information.\n"));
    }

    // Links on the first start's command line and on a later start's go into the one window,
    // as dropped links do: several become downloads, which the window keeps in its list.
    void laterStartHandsItsLinksToTheWindow() {
        const Profile profile = NewProfile();
        QProcess window;
        window.setProcessEnvironment(profile.environment);
        window.start(program, {Link(1), Link(2)});
        QVERIFY(window.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(HoldsWindow(window), 20000);

        const Ended later = RunToEnd({Link(3), "--", Link(4)}, profile.environment);
        QVERIFY(!later.crashed);
        QCOMPARE(later.code, 0);
        QCOMPARE(later.err, QString());
        // Only the window saves settings, and only when it closes.
        QVERIFY(!QFileInfo::exists(profile.Settings()));
        QCOMPARE(window.state(), QProcess::Running);

        QVERIFY(Close(window));
        const QString list = Read(profile.List());
        for (int number = 1; number <= 4; ++number)
            QVERIFY2(list.contains(Link(number)), qPrintable(list));
        QVERIFY(QFileInfo::exists(profile.Settings()));
    }

    // The lock and the socket of a window that was killed stand in nobody's way.
    void killedWindowDoesNotBlockTheNextStart() {
        const Profile profile = NewProfile();
        QProcess killed;
        killed.setProcessEnvironment(profile.environment);
        killed.start(program, {});
        QVERIFY(killed.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(HoldsWindow(killed), 20000);
        killed.kill();
        QVERIFY(killed.waitForFinished(10000));
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        QVERIFY(!runtime.entryList({"Melodrift-*.socket"}, QDir::System).isEmpty());

        QProcess window;
        window.setProcessEnvironment(profile.environment);
        window.start(program, {Link(1), Link(5)});
        QVERIFY(window.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(HoldsWindow(window), 20000);
        const Ended later = RunToEnd({Link(2), Link(3)}, profile.environment);
        QCOMPARE(later.code, 0);
        QVERIFY(Close(window));
        const QString list = Read(profile.List());
        for (int number : {1, 5, 2, 3}) QVERIFY2(list.contains(Link(number)), qPrintable(list));
    }

    // On a first start the box shows the desktop's music folder, and its videos folder once
    // Video is picked, as user-dirs.dirs names them; the folder is kept at the close.
    void firstStartSavesToTheDesktopsFolders() {
        const Profile profile = NewProfile();
        const QString music = profile.folder + "/Musik", videos = profile.folder + "/Filme";
        QDir().mkpath(profile.folder + "/config");
        QFile dirs(profile.folder + "/config/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            ("XDG_MUSIC_DIR=\"" + music + "\"\nXDG_VIDEOS_DIR=\"" + videos + "\"\n").toUtf8());
        dirs.close();

        QProcess window;
        window.setProcessEnvironment(profile.environment);
        window.start(program, {});
        QVERIFY(window.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(HoldsWindow(window), 20000);
        // A later start is answered once the window is up, ready to be closed as a window is.
        QCOMPARE(RunToEnd({}, profile.environment).code, 0);
        QVERIFY(Close(window));
        const QByteArray saved = [&] {
            QFile file(profile.Settings());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(saved.constData()), saved.size() / 2);
        QVERIFY2(text.contains("\"SavedDir\"=\"" + music + "\""), qPrintable(text));

        // The same rule in this process's window.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (profile.folder + "/config").toUtf8());
        g_settings.Type = 0;
        g_settings.ForgetSavedDir(0);
        {
            auto shown = env->OpenWindow();
            auto& form = shown->MainPage().Form();
            QCOMPARE(form.edSaveFolder->text(), music);
            QTest::mouseClick(form.rbVideo, Qt::LeftButton);
            QCOMPARE(form.edSaveFolder->text(), videos);
            QTest::mouseClick(form.rbMusic, Qt::LeftButton);
            QCOMPARE(form.edSaveFolder->text(), music);
        }
        g_settings.SetSavedDir(env->saveFolder.toStdString());
        g_settings.Type = 0;
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    }

    // A single link fills the address box, where the user sees it before starting it.
    void singleGivenLinkFillsTheAddressBox() {
        CMelodriftDlg window;
        window.GiveLinks(Link(4));  // given before the window is up, as from the command line
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.MainPage().Form().edUrl->text(), Link(4));
        QCOMPARE(window.MultiPage().Rows().RowCount(), 0);
        window.GiveLinks(Link(5));
        QCOMPARE(window.MainPage().Form().edUrl->text(), Link(5));
    }

    // The update check six seconds after the window opens happens only while the setting is on;
    // the window's menu turns it off and on.
    void updateCheckAtStartFollowsItsSetting() {
        auto updateRequests = [this] {
            int count = 0;
            for (const auto& request : env->site.Requests())
                count += request.target.starts_with("/php/update.php") ? 1 : 0;
            return count;
        };
        const int before = updateRequests();
        g_settings.UpdateCheck = 0;
        auto quiet = env->OpenWindow();
        g_settings.UpdateCheck = 1;
        auto asking = env->OpenWindow();
        // The window opened first would have asked first.
        QTRY_COMPARE_WITH_TIMEOUT(updateRequests(), before + 1, 30000);
        asking.reset();
        quiet.reset();

        auto window = env->OpenWindow();
        bool shownChecked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            auto* action = menu->findChild<QAction*>("updateCheckAction");
            if (action) {
                shownChecked = action->isChecked();
                action->trigger();
            }
            menu->close();
        });
        poll.start(20);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                window->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(window.get(), &click);
        QVERIFY(shownChecked);
        QCOMPARE(g_settings.UpdateCheck.load(), 0);
    }
};

QTEST_MAIN(DesktopStartTest)
#include "desktop_start_test.moc"
