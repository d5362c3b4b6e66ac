// The download-and-convert job end to end: the local video site over loopback, the real
// ffmpeg (or a stand-in script where a failing or observing converter is the point), real files.
#include "jobs/download_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <regex>
#include <thread>

#include "app/settings.h"
#include "jobs/output_format.h"
#include "jobs/resume_note.h"
#include "net/retry_policy.h"
#include "net/web_grab.h"
#include "platform/http.h"
#include "tests/jobs/job_test_support.h"
#include "tests/support/ffprobe.h"
#include "tools/demosite/demosite.h"

namespace fs = std::filesystem;
using jobtest::TestWindow;

namespace {

constexpr const char* kCompleted = "Job completed successfully. Open the directory?";
constexpr const char* kCanceled = "Download canceled by user.";
constexpr const char* kCannotDownload = "Cannot download the video at this time, please try later.";
constexpr const char* kNoFolder = "Can not create the saving directory.";

class DownloadJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = new demosite::Server();
        ASSERT_TRUE(site->Start(0));
        demosite::Video onlyRemoved;
        onlyRemoved.id = "only-removed";
        onlyRemoved.title = "&quot;:*?|/\\&quot;";
        onlyRemoved.formats = {18};
        site->AddVideo(onlyRemoved);
    }
    static void TearDownTestSuite() {
        delete site;
        site = nullptr;
    }

    void SetUp() override {
        out = temp.Path() / "out";
        g_settings.SetSavedDir(out.string());
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 1;
        unsetenv("MELODRIFT_FFMPEG");
    }

    DownloadJobOutcome Run(const std::string& url, int quality) {
        DownloadJobOutcome outcome = RunDownloadJob(jobtest::MakeJob(url, quality, &window));
        if (outcome.slot >= 0) {
            EXPECT_TRUE(window.WaitForFinished(1));
        }
        return outcome;
    }

    // A converter that only leaves a mark that it ran.
    std::string MarkingConverter() {
        const std::string script = jobtest::WriteScript(
            temp.Path() / "marking-converter", "touch '" + Marker().string() + "'\nexit 0");
        setenv("MELODRIFT_FFMPEG", script.c_str(), 1);
        return script;
    }
    fs::path Marker() const { return temp.Path() / "converter-ran"; }

    // The video file, as its row names it.
    fs::path VideoOfRow() const {
        const auto rows = window.Rows();
        return rows.empty() ? fs::path() : out / rows.front().first;
    }

    static inline demosite::Server* site = nullptr;
    testsupport::TempFolder temp;
    fs::path out;
    TestWindow window;
};

// What the job does around the slot it holds, on every path: one finish message with that
// slot, the object free again, the job counted out.
void ExpectEnded(const TestWindow& window, const DownloadJobOutcome& outcome) {
    ASSERT_GE(outcome.slot, 0);
    EXPECT_EQ(window.FinishedSlots(), std::vector<int>{outcome.slot});
    EXPECT_EQ(g_webGrabPool[outcome.slot].m_lBusy.load(), 0);
    EXPECT_EQ(g_nActiveJobs.load(), 0);
}

// Output formats ---------------------------------------------------------------------------

TEST(OutputFormatTable, ExtensionOptionsAndContainerByFormat) {
    struct Row {
        int format;
        const char* extension;
        const char* options;
        const char* muxer;
    };
    const char* copy = " -y -vn -acodec copy ";
    for (const Row& row :
         {Row{0, ".mp3", copy, "mp3"},
          Row{1, ".mp3", " -y -vn -acodec libmp3lame -ab 128k ", "mp3"},
          Row{2, ".aac", copy, "adts"}, Row{3, ".ogg", copy, "ogg"}, Row{4, ".aac", copy, "adts"},
          Row{5, ".aac", copy, "adts"}, Row{6, ".ogg", copy, "ogg"}, Row{7, ".aac", copy, "adts"},
          Row{-1, ".aac", copy, "adts"}, Row{2147483647, ".aac", copy, "adts"}}) {
        const OutputFormat output = OutputFormatFor(row.format);
        EXPECT_EQ(output.extension, row.extension) << row.format;
        EXPECT_EQ(output.options, row.options) << row.format;
        EXPECT_EQ(output.muxer, row.muxer) << row.format;
    }
}

// Paths and the title stay whole arguments; the container is named, since the temporary name's
// extension says nothing; a title cannot smuggle in a line break or end its argument early.
TEST(OutputFormatTable, ArgumentsKeepPathsAndTitleWholeAndSplitOptionsAtBlanks) {
    const auto arguments =
        ConverterArguments("/opt/ff mpeg", "/v/My \"Song\" -i.flv", OutputFormatFor(1),
                           std::string("-y \"Song\"\n=x\0!", 14), "/v/My \"Song\" -i.mp3.part");
    const std::vector<std::string> expected = {"/opt/ff mpeg",
                                               "-v",
                                               "error",
                                               "-i",
                                               "/v/My \"Song\" -i.flv",
                                               "-y",
                                               "-vn",
                                               "-acodec",
                                               "libmp3lame",
                                               "-ab",
                                               "128k",
                                               "-metadata",
                                               "title=-y \"Song\"=x!",
                                               "-f",
                                               "mp3",
                                               "/v/My \"Song\" -i.mp3.part"};
    EXPECT_EQ(arguments, expected);
}

struct FormatRow {
    const char* video;
    int quality;
    const char* extension;
    const char* codec;
    int keepVideo;
    const char* titleTag;  // "": the container holds none
};

// The title tag as ffprobe reads it: ID3v2 of an MP3 (the file's tag), Vorbis comment of an
// Ogg file (the stream's).
std::string TitleTag(const fs::path& file) {
    for (const auto& [key, value] :
         testsupport::FfprobeFields(file, "-show_entries format_tags=title:stream_tags=title")) {
        if (key == "TAG:title") return value;
    }
    return std::string();
}

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void PrintTo(const FormatRow& row, std::ostream* out) {
    *out << row.video << " at quality " << row.quality;
}

class OutputFormatRow : public DownloadJobTest, public ::testing::WithParamInterface<FormatRow> {};

// Each row of the table through a whole job and the real converter.
TEST_P(OutputFormatRow, MakesTheAudioFileOfItsRow) {
    const FormatRow& row = GetParam();
    g_settings.DelVideoCheck = row.keepVideo;
    const DownloadJobOutcome outcome = Run(site->WatchUrl(row.video), row.quality);

    ExpectEnded(window, outcome);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front();
    EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_EQ(window.Rows().front().second, outcome.slot);

    const fs::path video = VideoOfRow();
    const fs::path audio = fs::path(video).replace_extension(row.extension);
    ASSERT_TRUE(fs::is_regular_file(audio)) << audio;
    const jobtest::AudioProbe probe = jobtest::ProbeAudio(audio);
    EXPECT_EQ(probe.codec, row.codec);
    if (row.quality == 1) {
        EXPECT_NEAR(probe.bitRate, 128000, 8000);
    }
    EXPECT_EQ(TitleTag(audio), row.titleTag);
    EXPECT_EQ(fs::exists(video), row.keepVideo == 1);
    std::vector<std::string> files{audio.string()};
    if (row.keepVideo == 1) files.push_back(video.string());
    EXPECT_EQ(outcome.files, files);
    std::vector<std::string> names;  // nothing temporary is left behind
    for (const std::string& file : files) names.push_back(fs::path(file).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderNames(out), names);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRow, OutputFormatRow,
    ::testing::Values(FormatRow{"fmt-5", 0, ".mp3", "mp3", 0, "Format 5"},
                      FormatRow{"demo", 1, ".mp3", "mp3", 1, "Melodrift Demo: Test Tone"},
                      FormatRow{"demo", 2, ".aac", "aac", 0, ""},
                      FormatRow{"demo", 3, ".ogg", "vorbis", 1, "Melodrift Demo: Test Tone"},
                      FormatRow{"demo", 4, ".aac", "aac", 0, ""},
                      FormatRow{"demo", 5, ".aac", "aac", 1, ""},
                      FormatRow{"all-json", 6, ".ogg", "vorbis", 0, "Every Format (JSON map)"}),
    [](const ::testing::TestParamInfo<FormatRow>& info) {
        return "Format" + std::to_string(info.param.quality) +
               (info.param.keepVideo ? "KeepVideo" : "DeleteVideo");
    });

// The video kind ---------------------------------------------------------------------------

TEST_F(DownloadJobTest, VideoKindNeverConvertsNorDeletesAndOpensTheFolderOnYes) {
    MarkingConverter();
    g_settings.Type = 1;
    g_settings.DelVideoCheck = 0;
    window.openFolder = true;
    const DownloadJobOutcome outcome = Run(site->WatchUrl("demo"), 6);

    ExpectEnded(window, outcome);
    EXPECT_TRUE(outcome.completed);
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_EQ(window.Rows().front().first, "Melodrift Demo Test Tone.mp4");
    EXPECT_TRUE(fs::is_regular_file(VideoOfRow()));
    EXPECT_EQ(outcome.files, std::vector<std::string>{VideoOfRow().string()});
    EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(window.OpenedFolders(), std::vector<std::string>{out.string()});
}

// A job that waited to start keeps the kind and folder it was asked with, whatever the
// settings say by the time it runs.
TEST_F(DownloadJobTest, AJobKeepsTheKindAndFolderItWasAskedWith) {
    MarkingConverter();
    struct Row {
        int askedKind;
        int settingsKind;
        bool converts;
    };
    for (const Row row : {Row{1, 0, false}, Row{0, 1, true}}) {
        SCOPED_TRACE(row.askedKind);
        fs::remove(Marker());
        const fs::path asked = temp.Path() / ("asked-" + std::to_string(row.askedKind));
        g_settings.Type = row.settingsKind;
        auto job = jobtest::MakeJob(site->WatchUrl("demo"), 1, &window);
        job->type = row.askedKind;
        job->saveFolder = asked.string();
        TestWindow own;
        job->pageWindow = &own;
        const DownloadJobOutcome outcome = RunDownloadJob(std::move(job));
        ASSERT_TRUE(own.WaitForFinished(1));

        EXPECT_EQ(fs::exists(Marker()), row.converts);
        ASSERT_EQ(outcome.files.size(), 1u);
        EXPECT_EQ(fs::path(outcome.files.front()).parent_path(), asked);
        EXPECT_FALSE(fs::exists(out));
    }
}

// Titles and file names --------------------------------------------------------------------

TEST_F(DownloadJobTest, FileNamesFromTheTitle) {
    struct Row {
        const char* video;
        const char* pattern;
    };
    g_settings.Type = 1;
    for (const Row& row :
         {Row{"unsafe-title", "ACDC Back in Black\\.mp4"}, Row{"hidden-title", "hidden\\.mp4"},
          Row{"device-title", "_CON\\.mp4"},
          Row{"only-removed",
              "YoutubeVideo20[0-9]{6}_[0-2][0-9][0-5][0-9][0-6][0-9]( \\(2\\))?\\.mp4"},
          Row{"no-title",
              "YoutubeVideo20[0-9]{6}_[0-2][0-9][0-5][0-9][0-6][0-9]( \\(2\\))?\\.mp4"}}) {
        TestWindow rowWindow;
        const DownloadJobOutcome outcome =
            RunDownloadJob(jobtest::MakeJob(site->WatchUrl(row.video), 6, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1)) << row.video;
        EXPECT_TRUE(outcome.completed) << row.video;
        ASSERT_EQ(rowWindow.Rows().size(), 1u) << row.video;
        const std::string name = rowWindow.Rows().front().first;
        EXPECT_TRUE(std::regex_match(name, std::regex(row.pattern))) << row.video << ": " << name;
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    }
}

// Failures ---------------------------------------------------------------------------------

TEST_F(DownloadJobTest, AnalysisFailureEndsBeforeAnyRowOrFolder) {
    for (const std::string& url : {site->WatchUrl("no-map"), std::string()}) {
        TestWindow rowWindow;
        const DownloadJobOutcome outcome = RunDownloadJob(jobtest::MakeJob(url, 1, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1)) << url;
        ExpectEnded(rowWindow, outcome);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(rowWindow.Messages(), std::vector<std::string>{kCannotDownload}) << url;
        EXPECT_TRUE(rowWindow.Rows().empty());
        EXPECT_TRUE(rowWindow.CompletionQuestions().empty());
        EXPECT_FALSE(fs::exists(out));
    }
}

// The first requests of a job are tried again like its download: a watch page cut off once and
// a stream whose header query got no answer in time once still end in the finished video.
TEST_F(DownloadJobTest, PassingBreaksOfTheFirstRequestsAreTriedAgain) {
    demosite::Video video;
    video.id = "first-requests-break";
    video.title = "First Requests";
    video.formats = {18};
    video.mediaQuery = "hang=1&fail_first=1";
    site->AddVideo(video);
    SetRetrySecond(std::chrono::milliseconds(10));
    platform::SetHttpTimeouts({.stall = std::chrono::milliseconds(300)});
    g_settings.Type = 1;
    const DownloadJobOutcome outcome = Run(site->WatchUrl(video.id) + "&reset=200&fail_first=1", 6);
    SetRetrySecond(std::chrono::seconds(1));
    platform::SetHttpTimeouts({});

    ExpectEnded(window, outcome);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(fs::file_size(VideoOfRow()), jobtest::SampleBytes(18).size());
    const auto texts = window.StatusTexts();
    for (const char* retry : {"Connection lost, retrying (1/5) in 1 s..",
                              "Connection stalled, retrying (1/5) in 1 s.."}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), retry), texts.end()) << retry;
    }
}

TEST_F(DownloadJobTest, SaveFolderThatCannotBeMade) {
    std::ofstream(temp.Path() / "a-file") << "in the way";
    for (const std::string& folder : {(temp.Path() / "a-file").string(),
                                      (temp.Path() / "a-file" / "below").string(), std::string()}) {
        TestWindow rowWindow;
        g_settings.SetSavedDir(folder);
        const DownloadJobOutcome outcome =
            RunDownloadJob(jobtest::MakeJob(site->WatchUrl("demo"), 1, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1));
        ExpectEnded(rowWindow, outcome);
        EXPECT_EQ(rowWindow.Messages(), std::vector<std::string>{kNoFolder})
            << "'" << folder << "'";
        EXPECT_TRUE(rowWindow.Rows().empty());
    }
    EXPECT_TRUE(fs::is_regular_file(temp.Path() / "a-file"));
}

TEST_F(DownloadJobTest, BrokenTransferIsADownloadFailure) {
    MarkingConverter();
    const DownloadJobOutcome outcome = Run(site->WatchUrl("media-reset"), 2);
    ExpectEnded(window, outcome);
    EXPECT_EQ(window.Messages(), std::vector<std::string>{"Download failed."});
    EXPECT_EQ(window.Rows().size(), 1u);
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_TRUE(window.CompletionQuestions().empty());
}

// A stop while the page or the stream is read ends the job as canceled; what was written stays
// and no converter starts.
TEST_F(DownloadJobTest, StopWhileReading) {
    struct Row {
        std::string url;
        int stopOnKind;  // the first status entry of this kind asks for the stop
    };
    MarkingConverter();
    g_settings.DelVideoCheck = 0;
    // No limit may end these first: only the stop does, and only its message is shown.
    platform::SetHttpTimeouts({.connect = std::chrono::seconds(30),
                               .stall = std::chrono::seconds(30),
                               .head = std::chrono::seconds(30)});
    for (const Row& row :
         {Row{site->WatchUrl("media-slow"), 1}, Row{site->WatchUrl("demo") + "&rate=400", 0},
          Row{site->WatchUrl("media-stall"), 1}, Row{site->WatchUrl("demo") + "&hang=1", 0}}) {
        TestWindow rowWindow;
        rowWindow.OnStatus([&row](const JobStatus& status) {
            if (static_cast<int>(status.kind) == row.stopOnKind) StopJob(status.job);
        });
        const DownloadJobOutcome outcome = RunDownloadJob(jobtest::MakeJob(row.url, 2, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1));
        ExpectEnded(rowWindow, outcome);
        EXPECT_EQ(rowWindow.Messages(), std::vector<std::string>{kCanceled}) << row.url;
        EXPECT_TRUE(rowWindow.CompletionQuestions().empty());
        EXPECT_FALSE(fs::exists(Marker()));
        if (row.stopOnKind == 1) {
            // What arrived stays under the temporary name only.
            EXPECT_FALSE(fs::exists(out / rowWindow.Rows().front().first));
            const fs::path partial = out / (rowWindow.Rows().front().first + ".part");
            ASSERT_TRUE(fs::is_regular_file(partial));
            EXPECT_GT(fs::file_size(partial), 0u);
            EXPECT_LT(fs::file_size(partial), g_jobRecords[outcome.slot].totalBytes.load());
        }
        for (const std::string& text : rowWindow.StatusTexts()) {
            EXPECT_FALSE(text.starts_with("The server timed out")) << row.url;
        }
    }
    platform::SetHttpTimeouts({});
}

// A web page sent under a video type is no video: the job fails instead of naming it one, runs
// no converter, and keeps what came as a part without a note, so that no later job continues it.
TEST_F(DownloadJobTest, ABodyThatIsNoVideoIsAFailedDownload) {
    MarkingConverter();
    for (const int kind : {1, 0}) {
        SCOPED_TRACE(kind);
        g_settings.Type = kind;
        fs::remove_all(out);
        TestWindow rowWindow;
        const DownloadJobOutcome outcome =
            RunDownloadJob(jobtest::MakeJob(site->WatchUrl("media-not-video"), 1, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1));
        ExpectEnded(rowWindow, outcome);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(rowWindow.Messages(), std::vector<std::string>{"Download failed."});
        EXPECT_TRUE(rowWindow.CompletionQuestions().empty());
        EXPECT_FALSE(fs::exists(Marker()));
        const std::string part = (out / "Not A Video.mp4.part").string();
        EXPECT_FALSE(fs::exists(out / "Not A Video.mp4"));
        EXPECT_TRUE(fs::is_regular_file(part));
        EXPECT_FALSE(fs::exists(ResumeNotePath(part)));
        const auto texts = rowWindow.StatusTexts();
        const std::string why = "The server sent no .mp4 video; what it sent is kept as " + part;
        EXPECT_NE(std::find(texts.begin(), texts.end(), why), texts.end());
    }
}

// A watch page that never ends fails the job like any page that cannot be read.
TEST_F(DownloadJobTest, EndlessWatchPageIsAnAnalysisFailure) {
    const std::string endless =
        site->BaseUrl() + "/page?nolength=1&size=" + std::to_string(1ull << 40);
    const DownloadJobOutcome outcome = Run(endless, 2);
    ExpectEnded(window, outcome);
    EXPECT_EQ(window.Messages(), std::vector<std::string>{kCannotDownload});
    EXPECT_TRUE(window.Rows().empty());
}

// A page whose calls raise (out of memory, say) where the job cannot expect it.
class RaisingWindow final : public JobHost {
public:
    explicit RaisingWindow(bool messagesRaise) : messagesRaise_(messagesRaise) {}
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t) override {
        if (message == WM_JOB_FINISHED) finished = static_cast<int>(wParam);
    }
    bool Ask(Question question, std::string_view) override {
        return question != Question::Completion;
    }
    void Tell(std::string_view) override {}
    void ReportOutcome(const DownloadJobOutcome& outcome) override {
        if (messagesRaise_) throw std::bad_alloc();
        std::lock_guard hold(lock);
        messages.push_back(outcome.lastWord);
    }
    void AddJobRow(std::string, int) override { throw std::bad_alloc(); }
    void SetQualitySelection(int) override {}
    void Open(Place, const std::string&) override {}

    std::atomic<int> finished{-1};
    std::mutex lock;
    std::vector<std::string> messages;

private:
    const bool messagesRaise_;
};

// The job ends with its failure message and frees its slot; the process goes on, also when
// even the outcome cannot be told on the job's own thread.
TEST_F(DownloadJobTest, RaisedErrorEndsOnlyTheJob) {
    RaisingWindow page(false);
    const DownloadJobOutcome outcome =
        RunDownloadJob(jobtest::MakeJob(site->WatchUrl("demo"), 2, &page));
    ASSERT_GE(outcome.slot, 0);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(page.finished.load(), outcome.slot);
    EXPECT_EQ(page.messages, std::vector<std::string>{kCannotDownload});
    EXPECT_EQ(g_webGrabPool[outcome.slot].m_lBusy.load(), 0);
    EXPECT_EQ(g_nActiveJobs.load(), 0);

    RaisingWindow silent(true);
    ASSERT_TRUE(StartDownloadJob(jobtest::MakeJob(site->WatchUrl("demo"), 2, &silent)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (silent.finished.load() < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(silent.finished.load(), 0);
    while (g_nActiveJobs.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_nActiveJobs.load(), 0);
}

// A window that takes its entries slowly still gets every text of the job, in order, before the
// job's outcome and its finish message; the job's last word comes right before its outcome.
TEST_F(DownloadJobTest, EveryTextReachesTheWindowInOrderBeforeTheEnd) {
    g_settings.Type = 1;
    int taken = 0;
    window.OnStatus([&taken](const JobStatus&) {
        if (++taken < 6) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    });
    const DownloadJobOutcome outcome = Run(site->WatchUrl("demo"), 3);
    ASSERT_TRUE(outcome.completed);

    // Each a whole text, or the start of one ("Read 4095 Bytes" and the like).
    const auto seen = window.Seen();
    auto next = seen.begin();
    for (const std::string& expected : std::vector<std::string>{
             "Analyse the video page, please wait..", "Analyse the video page..  Read ",
             "Analysis completed successfully. Now start downloading..", "Downloading..   Read ",
             "Download completed, Converting audio.. Please wait for a few minutes.",
             "Job completed successfully.", "[outcome]", "[finished]"}) {
        next = std::find_if(next, seen.end(),
                            [&](const std::string& text) { return text.starts_with(expected); });
        ASSERT_NE(next, seen.end()) << expected;
    }
    EXPECT_EQ(seen.back(), "[finished]");
    EXPECT_EQ(seen[seen.size() - 3], "Job completed successfully.");
}

// Every way a job ends is reported to its window as a value, once, after the job's last word
// and before its end; the job itself opens no box, whatever way it ended.
TEST_F(DownloadJobTest, EachEndingIsReportedAfterTheLastWord) {
    struct Row {
        const char* video;
        const char* converter;  // a script body; "" for the real ffmpeg
        bool stop;              // stop at the first progress entry
        JobEnd end;
        const char* title;
        std::string lastWord;
        std::size_t files;
    };
    const std::string tone = "Melodrift Demo: Test Tone";
    for (const Row& row : {
             Row{"demo", "", false, JobEnd::Completed, tone.c_str(), "Job completed successfully.",
                 2},
             Row{"no-map", "", false, JobEnd::Failed, "", kCannotDownload, 0},
             Row{"media-404", "", false, JobEnd::Failed, "Media Fault status=404",
                 "Download failed.", 0},
             Row{"media-slow", "", true, JobEnd::Canceled, "Media Fault rate=20000", kCanceled, 0},
             Row{"demo", "exit 3", false, JobEnd::ConversionFailed, tone.c_str(),
                 "Converting the audio failed. The video is kept at ", 1},
         }) {
        SCOPED_TRACE(std::string(row.video) + " " + row.lastWord);
        if (*row.converter) {
            const std::string script =
                jobtest::WriteScript(temp.Path() / "failing-converter", row.converter);
            setenv("MELODRIFT_FFMPEG", script.c_str(), 1);
        } else {
            unsetenv("MELODRIFT_FFMPEG");
        }
        TestWindow rowWindow;
        if (row.stop) {
            rowWindow.OnStatus([](const JobStatus& status) {
                if (status.kind == JobStatus::Kind::Progress) StopJob(status.job);
            });
        }
        const std::string url = site->WatchUrl(row.video);
        const DownloadJobOutcome outcome = RunDownloadJob(jobtest::MakeJob(url, 2, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1));

        const auto reported = rowWindow.Outcomes();
        ASSERT_EQ(reported.size(), 1u);
        const DownloadJobOutcome& told = reported.front();
        EXPECT_EQ(told.end, row.end);
        EXPECT_EQ(told.completed, row.end == JobEnd::Completed);
        EXPECT_EQ(told.job, outcome.job);
        EXPECT_EQ(told.address, url);
        EXPECT_EQ(told.title, row.title);
        EXPECT_TRUE(told.lastWord.starts_with(row.lastWord)) << told.lastWord;
        EXPECT_EQ(told.files, outcome.files);
        EXPECT_EQ(told.files.size(), row.files);
        for (const std::string& file : told.files) EXPECT_TRUE(fs::is_regular_file(file)) << file;

        // The last word on the row, then [outcome], then the end; no box.
        const auto seen = rowWindow.Seen();
        const auto word = std::find(seen.begin(), seen.end(), told.lastWord);
        ASSERT_NE(word, seen.end());
        ASSERT_NE(word + 1, seen.end());
        EXPECT_EQ(word[1], "[outcome]");
        EXPECT_EQ(seen.back(), "[finished]");
        for (const std::string& text : seen) EXPECT_FALSE(text.starts_with("[box]")) << text;
    }
}

// A job whose window never took its entries leaves none of them to the next job on its slot.
TEST_F(DownloadJobTest, EndedJobsEntriesNeverReachTheNextJobOnItsSlot) {
    g_settings.Type = 1;
    TestWindow deaf;
    deaf.takesStatus = false;
    const DownloadJobOutcome first =
        RunDownloadJob(jobtest::MakeJob(site->WatchUrl("demo"), 3, &deaf));
    ASSERT_TRUE(deaf.WaitForFinished(1));
    const DownloadJobOutcome second = Run(site->WatchUrl("demo"), 3);
    ASSERT_EQ(first.slot, second.slot);
    ASSERT_NE(first.job, second.job);

    const auto owners = window.StatusOwners();
    ASSERT_FALSE(owners.empty());
    EXPECT_EQ(std::count(owners.begin(), owners.end(), second.job),
              static_cast<long>(owners.size()));
    EXPECT_EQ(window.Seen().front(), "Analyse the video page, please wait..");
}

// Departure from "the outcome is not examined": a conversion counts only when the converter
// exits 0, reports no error, and leaves audio as long as the video's sound. Otherwise the video
// stays, the cause is on the status line, and no audio file, whole or partial, is left.
TEST_F(DownloadJobTest, FailedConversionKeepsTheVideoAndSaysWhy) {
    struct Row {
        const char* name;
        std::string converter;  // a script body, or a path when it starts with "/"
        std::string cause;      // the status line shown before the message; "*" stands for any text
    };
    // $4 is the video, the last argument the output; the real ffmpeg does the work where a
    // row needs real audio.
    const std::string last = "for out; do :; done\n";
    const std::vector<Row> rows = {
        {"exit-1", "echo 'Conversion failed!' >&2\nexit 1", "Conversion failed!"},
        {"exit-3-silent", "exit 3", "The converter ended with status 3."},
        {"killed", "kill -9 $$", "The converter was ended by a signal."},
        {"missing", (temp.Path() / "missing" / "ffmpeg").string(),
         "Cannot start the converter " + (temp.Path() / "missing" / "ffmpeg").string() +
             ": No such file or directory"},
        {"exit-0-writes-nothing", "exit 0", "The converter wrote no audio."},
        {"exit-0-truncated",
         last + "ffmpeg -nostdin -v error -i \"$4\" -t 1 -vn -acodec libmp3lame -f mp3 -y \"$out\"",
         "The audio lasts 1.* s; the sound of the video lasts 3.0 s."},
        {"exit-0-not-audio", last + "echo 'not audio at all' > \"$out\"",
         "The converter wrote no sound."},
        {"exit-0-error-logged",
         last + "ffmpeg -nostdin \"$@\"\necho \"Error writing trailer of $out: No space left on "
                "device\" >&2",
         "Error writing trailer of " +
             (temp.Path() / "exit-0-error-logged" / "Melodrift Demo Test Tone.mp3.part").string() +
             ": No space left on device"},
    };
    g_settings.DelVideoCheck = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = temp.Path() / row.name;
        g_settings.SetSavedDir(folder.string());
        const std::string converter =
            row.converter.front() == '/'
                ? row.converter
                : jobtest::WriteScript(temp.Path() / (std::string(row.name) + ".sh"),
                                       row.converter);
        setenv("MELODRIFT_FFMPEG", converter.c_str(), 1);
        TestWindow rowWindow;
        const DownloadJobOutcome outcome =
            RunDownloadJob(jobtest::MakeJob(site->WatchUrl("demo"), 1, &rowWindow));
        ASSERT_TRUE(rowWindow.WaitForFinished(1));
        ExpectEnded(rowWindow, outcome);
        const fs::path video = folder / rowWindow.Rows().front().first;
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(rowWindow.Messages(),
                  std::vector<std::string>{"Converting the audio failed. The video is kept at " +
                                           video.string()});
        EXPECT_TRUE(rowWindow.CompletionQuestions().empty());
        // The cause comes right before the job's last word, which repeats the message.
        const auto texts = rowWindow.StatusTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.back(), rowWindow.Messages().front());
        const std::string cause = texts[texts.size() - 2];
        const std::size_t star = std::min(row.cause.find('*'), row.cause.size());
        EXPECT_TRUE(cause.starts_with(row.cause.substr(0, star)) &&
                    cause.ends_with(row.cause.substr(std::min(star + 1, row.cause.size()))))
            << cause;
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{video.filename().string()});
        EXPECT_EQ(fs::file_size(video), g_jobRecords[outcome.slot].totalBytes.load());
        EXPECT_EQ(outcome.files, std::vector<std::string>{video.string()});
    }
}

// The converter gets an argument vector (a title with blanks and quotes stays one argument),
// runs in the save folder, writes the audio's part that the job holds (handed to it as its
// descriptor 3), and a stop while it runs changes nothing.
TEST_F(DownloadJobTest, ConverterArgumentsFolderAndStopWhileConverting) {
    const fs::path log = temp.Path() / "converter.log";
    const std::string script = jobtest::WriteScript(
        temp.Path() / "observing converter",
        "pwd -P > '" + log.string() + "'\nfor a in \"$@\"; do echo \"$a\" >> '" + log.string() +
            "'; done\nsleep 1\nexec ffmpeg -nostdin \"$@\"");
    setenv("MELODRIFT_FFMPEG", script.c_str(), 1);
    window.OnStatus([](const JobStatus& status) {
        if (status.text == "Converting...") StopJob(status.job);
    });
    g_settings.DelVideoCheck = 0;
    const DownloadJobOutcome outcome = Run(site->WatchUrl("unsafe-title"), 2);

    ExpectEnded(window, outcome);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
    const fs::path video = out / "ACDC Back in Black.mp4";
    const fs::path audio = out / "ACDC Back in Black.aac";
    EXPECT_TRUE(fs::is_regular_file(audio));
    EXPECT_FALSE(fs::exists(video));

    std::ifstream lines(log);
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) logged.push_back(line);
    const std::vector<std::string> expected = {fs::canonical(out).string(),
                                               "-v",
                                               "error",
                                               "-i",
                                               video.string(),
                                               "-y",
                                               "-vn",
                                               "-acodec",
                                               "copy",
                                               "-metadata",
                                               "title=AC/DC: Back in Black?",
                                               "-f",
                                               "adts",
                                               "/dev/fd/3"};
    EXPECT_EQ(logged, expected);
    const auto texts = window.StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Converting..."), texts.end());
}

// Job threads are detached; ending the process while one downloads must not crash it.
namespace {
bool g_skipExitLeakScan = false;
}  // namespace

// LeakSanitizer asks this at exit. Its scan must stop every thread, and now and then it hangs on
// a job thread caught inside a transfer; what the test below checks is the exit itself.
extern "C" int __lsan_is_turned_off() {
    return g_skipExitLeakScan ? 1 : 0;
}

TEST_F(DownloadJobTest, ProcessMayEndWhileAJobRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static TestWindow* running = new TestWindow();
            StartDownloadJob(jobtest::MakeJob(site->WatchUrl("media-slow"), 2, running));
            while (running->Rows().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            g_skipExitLeakScan = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The save folder ---------------------------------------------------------------------------

TEST(CreateSaveDirectoryTest, MakesEveryLevelOrSaysItCannot) {
    testsupport::TempFolder temp;
    const fs::path base = temp.Path();
    std::ofstream(base / "file") << "x";
    fs::create_directory(base / "there");
    struct Row {
        std::string path;
        bool result;
    };
    for (const Row& row :
         {Row{(base / "there").string(), true}, Row{(base / "a" / "b" / "c").string(), true},
          Row{(base / "d" / "e").string() + "/", true}, Row{(base / "x//y").string(), true},
          Row{(base / "file").string(), false}, Row{(base / "file" / "sub").string(), false},
          Row{std::string(), false}}) {
        EXPECT_EQ(CreateSaveDirectory(row.path), row.result) << "'" << row.path << "'";
        if (row.result) {
            EXPECT_TRUE(fs::is_directory(row.path)) << row.path;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(base / "file"));
}

}  // namespace
