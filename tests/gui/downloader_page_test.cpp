#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <thread>

#include "gui_fixture.h"
#include "net/web_grab.h"
#include "presenters/window_close.h"
#include "ui/multiple_down_page.h"
#include "ui/termination_watch.h"
#include "ui_downloader_page.h"

// Watches for boxes while the window closes; answers the exit question with the given
// button and notes every box it saw, once each.
struct BoxWatch {
    explicit BoxWatch(QMessageBox::StandardButton exitAnswer) {
        QObject::connect(&timer, &QTimer::timeout, [this, exitAnswer] {
            for (const char* name : {"jobMessage", "jobQuestion", "closeQuestion"})
                for (QMessageBox* box : OpenBoxes(name))
                    if (!seen.contains(box)) {
                        seen.insert(box);
                        names << name;
                        if (QString(name) == "closeQuestion") box->button(exitAnswer)->click();
                    }
        });
        timer.start(20);
    }
    QTimer timer;
    QSet<QMessageBox*> seen;
    QStringList names;
};

class DownloaderPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    static QStringList Entries(QComboBox* list) {
        QStringList texts;
        for (int index = 0; index < list->count(); ++index) texts << list->itemText(index);
        return texts;
    }

    static void Start(CMelodriftDlg& window, const QString& address) {
        window.MainPage().Form().edUrl->setText(address);
        QTest::mouseClick(window.MainPage().Form().btnDownload, Qt::LeftButton);
    }

private slots:
    void initTestCase() { env = std::make_unique<GuiFixture>(); }
    void init() {
        env->opened.clear();
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 1;
        g_settings.SetSavedDir(env->saveFolder.toStdString());
    }
    void cleanup() { QVERIFY(DrainJobs()); }
    void cleanupTestCase() { env.reset(); }

    void kindButtonsRefillTheQualityList() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        QVERIFY(form.rbMusic->isChecked());
        QCOMPARE(form.cbQuality->currentText(), QString("44KHz MP3 (128kbps - if available)"));
        QVERIFY(form.chkGetVideo->isVisible());

        form.cbQuality->setCurrentIndex(4);
        QTest::mouseClick(form.rbVideo, Qt::LeftButton);
        QCOMPARE(g_settings.Type.load(), 1);
        QCOMPARE(Entries(form.cbQuality),
                 QStringList(
                     {"240p (400*240,22KHz - if available)", "360p (640*360,44KHz - if available)",
                      "480p HQ (854*480,44KHz - if available)",
                      "720p HD (1280*720,44KHz - if available)",
                      "1080p Full HD (1920*1080,44KHz - if available)",
                      "3072p Super HD (4906*3072,44KHz - if available)", "Best Available"}));
        QCOMPARE(form.cbQuality->currentIndex(), 6);
        QVERIFY(!form.chkGetVideo->isVisible());
        QVERIFY(!form.chkGetVideo->isEnabled());

        QTest::mouseClick(form.rbMusic, Qt::LeftButton);
        QCOMPARE(g_settings.Type.load(), 0);
        QCOMPARE(
            Entries(form.cbQuality),
            QStringList({"22KHz MP3 (64kbps - if available)", "44KHz MP3 (128kbps - if available)",
                         "44KHz AAC (96kbps - if available)",
                         "44KHz Vorbis/ogg (128kbps - if available)",
                         "44KHz AAC (128kbps - if available)", "44KHz AAC (192kbps - if available)",
                         "44KHz Vorbis/ogg (192kpbs - if available)"}));
        QCOMPARE(form.cbQuality->currentIndex(), 1);
        QVERIFY(form.chkGetVideo->isVisible());
        QVERIFY(form.chkGetVideo->isEnabled());

        QTest::mouseClick(form.chkGetVideo, Qt::LeftButton);
        QCOMPARE(g_settings.DelVideoCheck.load(), 0);
        QTest::mouseClick(form.chkGetVideo, Qt::LeftButton);
        QCOMPARE(g_settings.DelVideoCheck.load(), 1);
    }

    void pageStartsFromTheSettings_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("keepVideo");
        QTest::addColumn<bool>("music");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("selected");
        QTest::newRow("audio") << 0 << 1 << true << false << 1;
        QTest::newRow("video") << 1 << 0 << false << true << 6;
        QTest::newRow("stored 7 counts as audio, ticks neither") << 7 << 1 << false << false << 1;
    }
    void pageStartsFromTheSettings() {
        QFETCH(int, type);
        QFETCH(int, keepVideo);
        g_settings.Type = type;
        g_settings.DelVideoCheck = keepVideo;
        g_settings.SetSavedDir("/some/folder");
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        QTEST(form.rbMusic->isChecked(), "music");
        QTEST(form.rbVideo->isChecked(), "video");
        QTEST(form.cbQuality->currentIndex(), "selected");
        QCOMPARE(form.chkGetVideo->isChecked(), keepVideo == 1);
        QCOMPARE(form.edSaveFolder->text(), QString("/some/folder"));
        QCOMPARE(form.stStatus->text(), QString("Ready."));
        QVERIFY(!form.btnStop->isEnabled());
        QCOMPARE(form.progress->value(), 0);
        QVERIFY(form.edSaveFolder->completer());
    }

    void saveFolderBoxBrowsesAndCompletesFolders() {
        QDir(env->folder.path()).mkpath("pick/Chosen");
        QDir(env->folder.path()).mkpath("pick/Other");
        auto window = env->OpenWindow();
        QLineEdit* box = window->MainPage().Form().edSaveFolder;

        const QString chosen = env->folder.path() + "/pick/Chosen";
        box->setText(env->folder.path() + "/pick");  // the chooser opens at the box's folder
        bool chooserSeen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* chooser = window->findChild<QFileDialog*>("folderChooser");
            if (!chooser || !chooser->isVisible()) return;
            poll.stop();
            chooserSeen = chooser->fileMode() == QFileDialog::Directory;
            chooserSeen = chooserSeen && chooser->directory() == QDir(env->folder.path() + "/pick");
            chooser->setDirectory(chosen);  // the user walks into "Chosen" and takes it
            QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
        });
        poll.start(50);
        QTimer rescue;  // never hang on a chooser (or its warning) left open; dies with the test
        rescue.setSingleShot(true);
        connect(&rescue, &QTimer::timeout, [] {
            while (QWidget* modal = QApplication::activeModalWidget())
                if (!modal->close()) break;
        });
        rescue.start(20000);
        QAction* browse = box->findChild<QAction*>("browseFolder");
        QVERIFY(browse);
        browse->trigger();
        QVERIFY(chooserSeen);
        QCOMPARE(box->text(), chosen);

        QCompleter* completer = box->completer();
        // Typing offers the folders below; the file system is read in the background.
        box->setFocus();
        box->setText(env->folder.path() + "/pick/");
        QTest::keyClicks(box, "C");
        QTRY_VERIFY(completer->popup()->isVisible());
        QTest::keyClick(box, 'h');
        QTRY_COMPARE(completer->completionCount(), 1);
        QCOMPARE(completer->currentCompletion(), chosen);
    }

    void percentageOfABody_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("half a mebibyte") << 524288ull << 1048576ull << 50;
        QTest::newRow("cut toward zero") << 999ull << 1000ull << 99;
        QTest::newRow("complete") << 1000ull << 1000ull << 100;
        QTest::newRow("no length") << 4095ull << 0ull << 0;
        QTest::newRow("nothing of nothing") << 0ull << 0ull << 0;
        QTest::newRow("more than announced") << 3000ull << 1000ull << 100;
        QTest::newRow("beyond 4 GiB")
            << 3ull * 1024 * 1024 * 1024 << 6ull * 1024 * 1024 * 1024 << 50;
    }
    void percentageOfABody() {
        QFETCH(qulonglong, bytes);
        QFETCH(qulonglong, total);
        QTEST(DownloadPercentage(bytes, total), "percent");
    }

    // Every entry of the job reaches the line and its row, the last word included; its box
    // opens only once the job has ended, given back its place and the page is ready again. The
    // box names the job, and the row keeps its figure.
    void theBoxOpensOnceTheJobHasEnded() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        QTableView* grid = window->MultiPage().Grid();
        Start(*window, env->Watch("slow"));
        QTRY_VERIFY_WITH_TIMEOUT(form.progress->value() > 0, 20000);
        QTRY_COMPARE(Rows(grid), 1);
        QTest::mouseClick(form.btnStop, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobMessage").empty(), 20000);
        QCOMPARE(g_nActiveJobs.load(), 0);
        QCOMPARE(window->Session().Queue().Running(), 0);
        QCOMPARE(form.stStatus->text(), QString("Ready."));
        QCOMPARE(form.progress->value(), 0);
        QCOMPARE(Cell(grid, 0, 1), QString("Download canceled by user."));
        QVERIFY(Figure(grid, 0) > 0);
        QMessageBox* box = OpenBoxes("jobMessage").front();
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->informativeText(), QString("Slow Stream"));
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
    }

    // Two jobs asking at once: two boxes, each answer reaches its own job, in any order.
    void questionsFromSeveralJobsAreOpenTogether() {
        auto window = env->OpenWindow();
        JobHost* host = window->MainPage().Host();
        std::atomic<int> first{-1}, second{-1};
        std::thread one([&] { first = host->Ask(Question::Choice, "first job asks") ? 1 : 0; });
        std::thread two(
            [&] { second = host->Ask(Question::Completion, "second job asks") ? 1 : 0; });
        QTRY_COMPARE(int(OpenBoxes("jobQuestion").size()), 2);
        for (QMessageBox* box : OpenBoxes("jobQuestion"))
            if (box->text() == "second job asks") box->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(second.load(), 1);
        QCOMPARE(first.load(), -1);
        QCOMPARE(OpenBoxes("jobQuestion").front()->text(), QString("first job asks"));
        QCOMPARE(OpenBoxes("jobQuestion").front()->windowTitle(), QString("Melodrift"));
        QCOMPARE(OpenBoxes("jobQuestion").front()->parentWidget(), &window->MainPage());
        OpenBoxes("jobQuestion").front()->button(QMessageBox::No)->click();
        QTRY_COMPARE(first.load(), 0);
        one.join();
        two.join();

        // A box still open when the window goes answers No, and later calls do nothing.
        std::atomic<int> late{-1};
        std::thread three([&] {
            late = host->Ask(Question::Choice, "asked as the window closes") ? 1 : 0;
            host->Tell("nobody will see this");
            host->AddJobRow("Nowhere.mp4", 3);
        });
        QTRY_COMPARE(int(OpenBoxes("jobQuestion").size()), 1);
        window.reset();
        QTRY_COMPARE(late.load(), 0);
        three.join();
    }

    void emptyAddressEndsWithTheAnalysisMessage() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        Start(*window, "");
        QCOMPARE(form.stStatus->text(), QString("Starting Analysis. Please wait.."));
        QVERIFY(form.btnStop->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobMessage").empty(), 20000);
        QCOMPARE(OpenBoxes("jobMessage").front()->icon(), QMessageBox::Critical);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok),
                 QString("This is not a web address (http:// or https://). Cannot download the "
                         "video at this time, please try later."));
        QTRY_COMPARE(form.stStatus->text(), QString("Ready."));
        QVERIFY(!form.btnStop->isEnabled());
        QCOMPARE(Rows(window->MultiPage().Grid()), 0);
    }

    void formatChoiceMovesTheListAndTheEndPutsItBack() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        form.cbQuality->setCurrentIndex(3);  // Vorbis 128: the page offers only format 18
        Start(*window, env->Watch("fmt-18"));
        // A question of the format choice has the question icon; the completion question is an
        // information box with Yes and No.
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobQuestion").empty(), 20000);
        QCOMPARE(OpenBoxes("jobQuestion").front()->icon(), QMessageBox::Question);
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::Yes),
                 QString("This format is not available. Try 44KHz AAC, 96kbps?"));
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobQuestion").empty(), 60000);
        QCOMPARE(OpenBoxes("jobQuestion").front()->icon(), QMessageBox::Information);
        QCOMPARE(OpenBoxes("jobQuestion").front()->standardButtons(),
                 QMessageBox::Yes | QMessageBox::No);
        // The job has ended by now: the list is back at the entry it started with.
        QCOMPARE(form.stStatus->text(), QString("Ready."));
        QCOMPARE(form.cbQuality->currentIndex(), 3);
        QCOMPARE(form.progress->value(), 0);
        QCOMPARE(OpenBoxes("jobQuestion").front()->informativeText(), QString("Format 18.aac"));
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::Yes, 60000),
                 QString("Job completed successfully. Open the directory?"));

        QCOMPARE(env->opened.size(), size_t(1));
        QVERIFY(env->opened[0].first == ShellVerb::Explore);
        QCOMPARE(env->opened[0].second, env->saveFolder);
        QTableView* grid = window->MultiPage().Grid();
        QCOMPARE(Rows(grid), 1);
        // A tune's row names its audio file, though the video stays beside it.
        QCOMPARE(Cell(grid, 0, 0), QString("Format 18.aac"));
        QVERIFY(QFileInfo::exists(env->saveFolder + "/Format 18.mp4"));
    }

    void secondJobTakesOverTheStatusLine() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        Start(*window, env->Watch("slow"));
        QTRY_VERIFY_WITH_TIMEOUT(form.stStatus->text().startsWith("Downloading"), 20000);
        const JobId first = CurrentJob();
        Start(*window, env->Watch("slow"));
        QTRY_VERIFY(CurrentJob() != first);
        const JobId second = CurrentJob();
        QTRY_VERIFY_WITH_TIMEOUT(window->MultiPage().Rows().RowOf(second) >= 0, 20000);

        QVERIFY(StopJob(first));
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_COMPARE(g_nActiveJobs.load(), 1);
        QTest::qWait(100);
        QVERIFY(form.stStatus->text() != "Ready.");
        QVERIFY(form.btnStop->isEnabled());

        QTest::mouseClick(form.btnStop, Qt::LeftButton);
        QCOMPARE(AnswerBox("jobMessage", QMessageBox::Ok), QString("Download canceled by user."));
        QTRY_COMPARE(form.stStatus->text(), QString("Ready."));
        QVERIFY(!form.btnStop->isEnabled());
    }

    // The bar shows the followed job's own figure: a newly started job begins at 0, even while
    // it has none yet (its page is still being read).
    void newJobStartsFromAnEmptyBar() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        const auto stopAll = qScopeGuard([] {
            for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
        });
        Start(*window, env->Watch("slow"));
        QTRY_VERIFY_WITH_TIMEOUT(form.progress->value() > 0, 20000);
        const JobId first = CurrentJob();
        Start(*window, env->Watch("demo") + "&hang=1");
        QTRY_VERIFY(CurrentJob() != first);
        QTRY_VERIFY_WITH_TIMEOUT(form.stStatus->text().startsWith("Analyse the video page"), 20000);
        QTest::qWait(300);  // the first job's progress keeps coming meanwhile
        QCOMPARE(form.progress->value(), 0);
    }

    void thirtyRunningJobsRefuseAThirtyFirst() {
        auto window = env->OpenWindow();
        for (int job = 0; job < kMaxJobs - 1; ++job) Start(*window, env->Watch("slow"));
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), kMaxJobs - 1, 20000);
        Start(*window, env->Watch("slow"));  // the thirtieth still starts
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), kMaxJobs, 20000);

        QString refused;
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refused = box->windowTitle() + "|" + box->text();
                box->accept();
            }
        });
        Start(*window, env->Watch("slow"));
        // Titled with the application's name, which comes from the program file.
        QCOMPARE(refused,
                 QCoreApplication::applicationName() + "|Reach the Max avaliable threads.");
        QTest::qWait(200);
        QCOMPARE(g_nActiveJobs.load(), kMaxJobs);

        for (CWebGrab& grab : g_webGrabPool) grab.m_lStop = 1;
    }

    // The user is asked once; after Yes every job stops and no job's box opens, and each
    // outcome is on its row and, for the current job, on the status line.
    void closingStopsJobsWithoutTheirBoxes() {
        demosite::Video brisk;
        brisk.id = "brisk";
        brisk.title = "Brisk Stream";
        brisk.formats = {18};
        brisk.mediaQuery = "rate=20000";
        env->site.AddVideo(brisk);
        auto window = env->OpenWindow();
        QTableView* grid = window->MultiPage().Grid();
        for (int job = 0; job < 3; ++job) Start(*window, env->Watch("brisk"));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            window->MainPage().Form().stStatus->text().startsWith("Downloading"), 20000);

        BoxWatch watch(QMessageBox::Yes);
        window->reject();
        QVERIFY(!window->isVisible());
        QCOMPARE(watch.names, QStringList({"closeQuestion"}));
        QCOMPARE(g_nActiveJobs.load(), 0);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(Cell(grid, row, 1), QString("Download canceled by user."));
        QCOMPARE(window->MainPage().Form().stStatus->text(), QString("Download canceled by user."));
    }

    // One job converts, one downloads: the user is asked once, with no job's box on top; after
    // No the window goes on as before and no job was stopped.
    void closingAsksOnceAndNoStopsNothing() {
        auto window = env->OpenWindow();
        QTableView* grid = window->MultiPage().Grid();
        qputenv("MELODRIFT_FFMPEG", env->SlowConverter().toLocal8Bit());
        Start(*window, env->Watch("demo"));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(grid, 0, 1), QString("Converting..."), 20000);
        Start(*window, env->Watch("slow"));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(grid), 2, 20000);

        BoxWatch watch(QMessageBox::No);
        window->reject();
        QVERIFY(window->isVisible());
        QCOMPARE(watch.names, QStringList({"closeQuestion"}));
        QTRY_VERIFY(Cell(grid, 1, 1).startsWith("Downloading"));
        QCOMPARE(window->Session().Unfinished(), size_t(2));
        // Closing was called off: the converting job asks its question as usual.
        QCOMPARE(AnswerBox("jobQuestion", QMessageBox::No, 30000),
                 QString("Job completed successfully. Open the directory?"));
        qunsetenv("MELODRIFT_FFMPEG");
    }

    // The system asks the program to end (SIGTERM) while a download runs: the window closes
    // without a question, and the job stops and keeps its part with the note that lets a later
    // run continue it.
    void terminationClosesWithoutAskingAndKeepsTheParts() {
        const QString folder = env->folder.path() + "/terminated";
        g_settings.SetSavedDir(folder.toStdString());
        auto window = env->OpenWindow();
        CloseOnTermination(*window);
        QTableView* grid = window->MultiPage().Grid();
        Start(*window, env->Watch("slow"));
        QTRY_VERIFY_WITH_TIMEOUT(
            window->MainPage().Form().stStatus->text().startsWith("Downloading"), 20000);

        BoxWatch watch(QMessageBox::No);
        raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QCOMPARE(watch.names, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), 0, 10000);
        QCOMPARE(Cell(grid, 0, 1), QString("Download canceled by user."));
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList({"Slow Stream.mp4.part", "Slow Stream.mp4.part.resume"}));
    }

    // With nothing running or waiting the window closes at once, without a question (how soon:
    // bench/close.sh).
    void closeRequestWithoutJobsClosesWithoutAsking() {
        auto window = env->OpenWindow();
        BoxWatch watch(QMessageBox::No);
        window->reject();
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), int(QDialog::Rejected));
        QCOMPARE(watch.names, QStringList());
    }

    // The question comes before anything stops: No leaves the job running.
    void closeRequestWithARunningJobAsks() {
        auto window = env->OpenWindow();
        auto& form = window->MainPage().Form();
        form.cbQuality->setCurrentIndex(3);
        Start(*window, env->Watch("fmt-18"));  // the job waits in its format question
        QTRY_VERIFY_WITH_TIMEOUT(!OpenBoxes("jobQuestion").empty(), 20000);

        QString asked;
        QTimer::singleShot(0, [&] { asked = AnswerBox("closeQuestion", QMessageBox::No, 5000); });
        window->reject();
        QCOMPARE(asked, QString::fromStdString(CloseQuestionText(1, 0)));
        QVERIFY(window->isVisible());
        QCOMPARE(window->Session().Unfinished(), size_t(1));
        QCOMPARE(OpenBoxes("jobQuestion").size(), size_t(1));

        QTimer::singleShot(0, [&] { asked = AnswerBox("closeQuestion", QMessageBox::Yes, 5000); });
        window->reject();
        QVERIFY(!window->isVisible());

        // The window goes while the job still waits in its question: the job ends quietly.
        window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), 0, 20000);
    }

    // The user answers Yes while a job converts: the program ends, and the converter with it,
    // rather than writing on into a ".part" that nobody would rename. The job keeps its video.
    void exitingDuringAConversionEndsTheConverter() {
        const QString ids = env->folder.path() + "/converter-pid";
        const QString converter = env->folder.path() + "/waiting-ffmpeg";
        QFile script(converter);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\necho $$ > '" + ids + "'\nsleep 60\nexec ffmpeg -nostdin \"$@\"\n")
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString folder = env->folder.path() + "/exit";
        g_settings.SetSavedDir(folder.toStdString());
        qputenv("MELODRIFT_FFMPEG", converter.toLocal8Bit());
        auto window = env->OpenWindow();
        Start(*window, env->Watch("demo"));
        QTRY_VERIFY2_WITH_TIMEOUT(QFile(ids).size() > 0,
                                  qPrintable(window->MainPage().Form().stStatus->text()), 20000);
        qunsetenv("MELODRIFT_FFMPEG");
        QFile pidFile(ids);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QString pid = QString::fromUtf8(pidFile.readAll()).trimmed();

        BoxWatch watch(QMessageBox::Yes);
        window->reject();
        QVERIFY(!window->isVisible());
        QCOMPARE(watch.names, QStringList({"closeQuestion"}));
        window.reset();
        // Gone, or a zombie its job has not reaped yet.
        const auto gone = [&] {
            QFile stat("/proc/" + pid + "/stat");
            if (!stat.open(QIODevice::ReadOnly)) return true;
            const QByteArray text = stat.readAll();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
        };
        QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(g_nActiveJobs.load(), 0, 10000);
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 QStringList({"Melodrift Demo Test Tone.flv"}));
    }
};

QTEST_MAIN(DownloaderPageTest)
#include "downloader_page_test.moc"
