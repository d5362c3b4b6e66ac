// Desktop notifications of ended jobs, through a real session bus (a dbus-daemon of the test's
// own) and a notification service of the test's own on it, with real jobs against the local
// video site and the real ffmpeg.
#include "ui/desktop_notifier.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>

#include "gui_fixture.h"
#include "notification_service.h"
#include "own_display.h"
#include "ui_downloader_page.h"

namespace {

TestBus* g_bus = nullptr;
const QString kElsewhere = QStringLiteral("--elsewhere");

DownloadJobOutcome Outcome(JobEnd end, std::string title, std::vector<std::string> files = {},
                           std::string lastWord = {}) {
    DownloadJobOutcome outcome;
    outcome.end = end;
    outcome.completed = end == JobEnd::Completed;
    outcome.address = "http://videos.test/watch?v=abc";
    outcome.title = std::move(title);
    outcome.files = std::move(files);
    outcome.lastWord = std::move(lastWord);
    return outcome;
}

}  // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;
    NotificationService service;
    // Another program with a window of its own (this test, started again), which the user
    // turns to: the program's own boxes and windows count as the program.
    std::unique_ptr<QProcess> elsewhere;

    // The main window as the user left it for another program.
    std::unique_ptr<CMelodriftDlg> OpenWindowInBackground() {
        auto window = env->OpenWindow();
        if (!elsewhere) {
            elsewhere = std::make_unique<QProcess>();
            elsewhere->start(QCoreApplication::applicationFilePath(), {kElsewhere});
            if (!elsewhere->waitForStarted()) qWarning("the other program did not start");
        }
        elsewhere->write("activate\n");
        // It takes the focus once its window is shown: no window of this program is active.
        if (!QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, 20000))
            qWarning("the other program did not become active");
        return window;
    }

    void CloseElsewhere() {
        if (!elsewhere) return;
        elsewhere->closeWriteChannel();
        if (!elsewhere->waitForFinished(10000)) elsewhere->kill();
        elsewhere.reset();
    }

    // Runs one job from the Main page to its end, answering its box.
    void RunJob(CMelodriftDlg& window, const QString& address, int quality = 1) {
        auto& form = window.MainPage().Form();
        form.edUrl->setText(address);
        form.cbQuality->setCurrentIndex(quality);
        struct Counting final : SessionListener {
            void OnConcluded(const DownloadJobOutcome&) override { ++concluded; }
            int concluded = 0;
        } counting;
        window.Session().AddListener(counting);
        QTest::mouseClick(form.btnDownload, Qt::LeftButton);
        // The job is counted in on its own thread: wait for its end before waiting for no jobs.
        const bool ended = QTest::qWaitFor([&] { return counting.concluded == 1; }, 60000);
        window.Session().RemoveListener(counting);
        QVERIFY(ended);
        QVERIFY(DrainJobs(60000));
    }

    DesktopNotifier::Route LastRoute(QSignalSpy& spy) {
        return spy.last().at(0).value<DesktopNotifier::Route>();
    }

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        if (g_bus->Running()) QVERIFY(service.Start(g_bus->Address()));
    }
    void init() {
        env->opened.clear();
        service.received.clear();
        service.capabilities = {"actions", "body"};
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 0;
        unsetenv("MELODRIFT_FFMPEG");
    }
    void cleanup() { QVERIFY(DrainJobs()); }
    void cleanupTestCase() {
        CloseElsewhere();
        env.reset();
    }

    // What each ending says: the title as summary, the outcome in the body, and a folder to
    // offer wherever a file was kept.
    void messageForEachEnding() {
        struct Row {
            DownloadJobOutcome outcome;
            QString summary;
            QString body;
            QString folder;
            QString category;
        };
        const std::vector<Row> rows = {
            {Outcome(JobEnd::Completed, "Song: Live",
                     {"/music/Song Live.mp3", "/music/Song Live.mp4"}),
             "Song: Live", "Saved: Song Live.mp3", "/music", "transfer.complete"},
            {Outcome(JobEnd::Failed, "Song", {}, "Download failed."), "Song",
             "Download failed: Song", "", "transfer.error"},
            {Outcome(JobEnd::Failed, "", {},
                     "Cannot download the video at this time, please try later."),
             "http://videos.test/watch?v=abc",
             "Download failed: http://videos.test/watch?v=abc\nCannot download the video at this "
             "time, please try later.",
             "", "transfer.error"},
            {Outcome(JobEnd::Canceled, "Song", {}, "Download canceled by user."), "Song",
             "Download canceled: Song", "", "transfer"},
            {Outcome(JobEnd::ConversionFailed, "Song", {"/music/Song.mp4"}), "Song",
             "Conversion failed: Song\nThe video is kept: Song.mp4", "/music", "transfer.error"},
            // A title is one line, whatever the page put in it.
            {Outcome(JobEnd::Canceled, "Two\nlines\t here"), "Two lines here",
             "Download canceled: Two lines here", "", "transfer"},
        };
        for (const Row& row : rows) {
            const DesktopNotifier::Message message = DesktopNotifier::MessageFor(row.outcome);
            QCOMPARE(message.summary, row.summary);
            QCOMPARE(message.body, row.body);
            QCOMPARE(message.folder, row.folder);
            QCOMPARE(message.category, row.category);
        }
    }

    // A job that saved its file while the user was elsewhere: the service hears of it, and its
    // action opens the save folder. Actions on notifications the program did not send do nothing.
    void successInTheBackgroundOffersTheFolder() {
        if (!g_bus->Running()) QSKIP("no session bus in this run");
        auto window = OpenWindowInBackground();
        QVERIFY(!window->isActiveWindow());
        RunJob(*window, env->Watch("demo"));

        QTRY_COMPARE(service.received.size(), size_t(1));
        const NotificationService::Received& shown = service.received.front();
        QCOMPARE(shown.appName, QString("Melodrift"));
        QCOMPARE(shown.summary, QString("Melodrift Demo: Test Tone"));
        QCOMPARE(shown.body, QString("Saved: Melodrift Demo Test Tone.mp3"));
        QCOMPARE(shown.actions,
                 QStringList({"default", "Open folder", "open-folder", "Open folder"}));
        QCOMPARE(shown.hints.value("category").toString(), QString("transfer.complete"));
        QCOMPARE(shown.hints.value("desktop-entry").toString(), QGuiApplication::desktopFileName());
        QCOMPARE(shown.expireTimeout, -1);

        service.InvokeAction(shown.id + 100, "open-folder");
        service.InvokeAction(shown.id, "open-folder");
        QTRY_COMPARE(env->opened.size(), size_t(1));
        QVERIFY(env->opened.front().first == ShellVerb::Explore);
        QCOMPARE(env->opened.front().second, env->saveFolder);
        // Clicking the notification itself does the same; once it has closed, nothing does.
        service.InvokeAction(shown.id, "default");
        QTRY_COMPARE(env->opened.size(), size_t(2));
        service.CloseNotification(shown.id);
        QTest::qWait(200);
        service.InvokeAction(shown.id, "open-folder");
        QTest::qWait(300);
        QCOMPARE(env->opened.size(), size_t(2));
    }

    // Failures say so, and offer the folder only where the video was kept; a title reaches a
    // service that reads the body as markup escaped, and one that reads plain text as it stands.
    void failuresInTheBackground() {
        if (!g_bus->Running()) QSKIP("no session bus in this run");
        struct Row {
            const char* video;
            QStringList capabilities;
            QString body;
            bool offersFolder;
        };
        const QString entities = "Rock & Roll Live <1969> It's";
        const std::vector<Row> rows = {
            {"media-404", {"actions", "body"}, "Download failed: Media Fault status=404", false},
            {"no-map",
             {"actions", "body", "body-markup"},
             "Download failed: " + env->Watch("no-map") +
                 "\nThe video page offers no stream. Cannot download the video at this time, "
                 "please try later.",
             false},
            {"entities",
             {"actions", "body", "body-markup"},
             "Conversion failed: " + entities.toHtmlEscaped() + "\nThe video is kept: ",
             true},
            {"entities",
             {"actions", "body"},
             "Conversion failed: " + entities + "\nThe video is kept: ",
             true},
        };
        auto window = OpenWindowInBackground();
        for (const Row& row : rows) {
            service.received.clear();
            service.capabilities = row.capabilities;
            // The entities video comes whole; its audio cannot be made without a converter.
            qputenv("MELODRIFT_FFMPEG", (env->folder.path() + "/no-such-converter").toUtf8());
            RunJob(*window, env->Watch(row.video));
            QTRY_COMPARE(service.received.size(), size_t(1));
            const NotificationService::Received& shown = service.received.front();
            QVERIFY2(shown.body.startsWith(row.body), qPrintable(shown.body));
            QCOMPARE(shown.hints.value("category").toString(), QString("transfer.error"));
            QCOMPARE(shown.actions.contains("open-folder"), row.offersFolder);
        }
    }

    // A box of a job that ends while the user is in another program opens without taking the
    // focus from it; the desktop tells of the end.
    void aBoxStealsNoFocus() {
        auto window = OpenWindowInBackground();
        auto& form = window->MainPage().Form();
        form.edUrl->setText(env->Watch("media-404"));
        QTest::mouseClick(form.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobMessage").empty(), 60000);
        QMessageBox* box = OpenBoxes("jobMessage").front();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(QApplication::activeWindow(), nullptr);
        if (g_bus->Running()) QTRY_COMPARE(service.received.size(), size_t(1));
        QVERIFY(DrainJobs());
    }

    // The user who works in the program learns the outcome there, also while one of its own
    // boxes is the active window: no notification. Links end without a box.
    void nothingWhileTheProgramIsActive() {
        CloseElsewhere();
        auto window = env->OpenWindow();
        QSignalSpy delivered(&window->Notifier(), &DesktopNotifier::Delivered);
        QMessageBox own(QMessageBox::Information, "Melodrift", "The program's own box");
        own.show();
        own.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&own));
        QVERIFY(!window->isActiveWindow());
        struct Counting final : SessionListener {
            void OnEnded(const JobEnded&) override { ++ended; }
            int ended = 0;
        } counting;
        window->Session().AddListener(counting);
        window->Session().Add(
            {env->Watch("demo").toStdString(), 1, 0, env->saveFolder.toStdString()});
        window->Session().Add(
            {env->Watch("media-404").toStdString(), 1, 0, env->saveFolder.toStdString(), 0});
        QTRY_COMPARE_WITH_TIMEOUT(counting.ended, 2, 60000);
        window->Session().RemoveListener(counting);
        QVERIFY(OpenBoxes("jobMessage").empty());
        QVERIFY(OpenBoxes("jobQuestion").empty());
        own.close();
        for (const char* video : {"demo", "media-404"}) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            RunJob(*window, env->Watch(video));
        }
        QTest::qWait(300);
        QCOMPARE(delivered.count(), 0);
        QVERIFY(service.received.empty());
    }

    // Without a notification service (or without a bus at all) the tray takes the message if
    // there is a tray; either way the job ends as usual, and nothing waits for an answer.
    void fallsBackWithoutAService() {
        if (g_bus->Running()) service.Stop();
        auto window = OpenWindowInBackground();
        QSignalSpy delivered(&window->Notifier(), &DesktopNotifier::Delivered);
        RunJob(*window, env->Watch("media-404"));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.count(), 1, DesktopNotifier::kServiceTimeoutMs);
        QVERIFY(LastRoute(delivered) != DesktopNotifier::Route::Service);
        QCOMPARE(delivered.last().at(1).toString(), QString("Media Fault status=404"));
        QVERIFY(service.received.empty());
        if (g_bus->Running()) QVERIFY(service.Start(g_bus->Address()));
    }
};

// The other program: a window that takes the focus whenever it reads a line, until its input
// ends.
int RunElsewhere(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("elsewhere");
    window.resize(200, 100);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return 1;
    QSocketNotifier lines(0, QSocketNotifier::Read);
    QObject::connect(&lines, &QSocketNotifier::activated, [&] {
        if (input.readLine().isEmpty()) {
            QApplication::quit();
            return;
        }
        window.show();
        window.raise();
        window.activateWindow();
    });
    return application.exec();
}

int main(int argc, char** argv) {
    if (argc == 2 && QString::fromLocal8Bit(argv[1]) == kElsewhere) return RunElsewhere(argc, argv);
    // The other program takes the focus: on a display of the test's own, so that no test that
    // runs beside this one loses it.
    const OwnDisplay display("1280x1024");
    // The bus is named before anything in the process can ask for the session bus.
    TestBus bus(qEnvironmentVariable("NOTIFIER_TEST_BUS") == "none");
    g_bus = &bus;
    QApplication application(argc, argv);
    DesktopNotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_notifier_test.moc"
