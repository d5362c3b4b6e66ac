// The window on a desktop whose decimal mark is a comma: the test runs under de_DE.UTF-8, and
// Qt switches the process to that locale as it starts. Lengths the probe writes with a point
// must still be read, so a cut-short conversion still fails and the video stays.
#include <QDir>
#include <QProcess>
#include <clocale>

#include "gui_fixture.h"
#include "ui_downloader_page.h"

class CommaLocaleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiFixture> env;

    // Answers every box of the jobs until one has come and no job runs any more; their texts in
    // the order they came.
    static QStringList AnswerJobBoxes() {
        QStringList texts;
        (void)QTest::qWaitFor(
            [&] {
                for (const char* name : {"jobMessage", "jobQuestion"}) {
                    for (QMessageBox* box : OpenBoxes(name)) {
                        texts << box->text();
                        box->button(QString(name) == "jobMessage" ? QMessageBox::Ok
                                                                  : QMessageBox::No)
                            ->click();
                    }
                }
                return !texts.empty() && g_nActiveJobs.load() == 0 &&
                       OpenBoxes("jobMessage").empty() && OpenBoxes("jobQuestion").empty();
            },
            60000);
        return texts;
    }

private slots:
    void initTestCase() {
        env = std::make_unique<GuiFixture>();
        QVERIFY2(QString(std::localeconv()->decimal_point) == ",",
                 "the window runs under no comma locale: run scripts/setup.sh to make de_DE.UTF-8");
    }
    void cleanupTestCase() { env.reset(); }

    // The video's container states no length, so the probe measures it; the converter stops
    // after a second of its sound.
    void cutShortConversionFailsAndKeepsTheVideo() {
        QTemporaryDir media;
        QCOMPARE(QProcess::execute(
                     "ffmpeg",
                     {"-nostdin", "-v", "error", "-i", DEMOSITE_MEDIA_DIR "/flv_aac.flv", "-c",
                      "copy", "-flvflags", "no_duration_filesize", media.filePath("flv_aac.flv")}),
                 0);
        demosite::Server site(media.path().toStdString());
        QVERIFY(site.Start(0));
        demosite::Video video;
        video.id = "unstated";
        video.title = "Unstated Length";
        video.formats = {34};
        site.AddVideo(video);

        const QString converter =
            env->WriteScript("one-second-ffmpeg", "exec ffmpeg -nostdin -t 1 \"$@\"\n");
        qputenv("MELODRIFT_FFMPEG", converter.toLocal8Bit());
        const QString folder = env->folder.filePath("comma");
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 0;  // a finished conversion deletes the video
        g_settings.SetSavedDir(folder.toStdString());

        auto window = env->OpenWindow();
        window->MainPage().Form().edUrl->setText(QString::fromStdString(site.WatchUrl("unstated")));
        QTest::mouseClick(window->MainPage().Form().btnDownload, Qt::LeftButton);
        const QStringList texts = AnswerJobBoxes();
        qunsetenv("MELODRIFT_FFMPEG");

        const QString kept = folder + "/Unstated Length.flv";
        // The converter's own account comes first; then what became of the video.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(
            texts.front().endsWith(". Converting the audio failed. The video is kept at " + kept),
            qPrintable(texts.front()));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"Unstated Length.flv"}));
        QCOMPARE(QFileInfo(kept).size(), QFileInfo(media.filePath("flv_aac.flv")).size());
    }
};

QTEST_MAIN(CommaLocaleTest)
#include "comma_locale_test.moc"
