// How a job's files live and die: names that are taken are never reused, nothing half-written
// carries a final name, an earlier file is never touched, and every failure names its cause.
// The local video site over loopback, real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "analysis/file_name.h"
#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "net/retry_policy.h"
#include "net/web_grab.h"
#include "tests/jobs/job_test_support.h"
#include "tools/demosite/demosite.h"

namespace fs = std::filesystem;
using jobtest::TestWindow;

namespace {

constexpr const char* kCanceled = "Download canceled by user.";
constexpr const char* kFailed = "Download failed.";
// Jobs in one clock second share the made-up title, so a later one takes a numbered name.
constexpr const char* kMadeUpName = "YoutubeVideo20[0-9]{6}_[0-9]{6}( \\([0-9]+\\))?";
constexpr int kBestVideo = 6;  // the video kind's "Best Available": takes whatever is offered

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Sample(int formatCode) {
    return Contents(fs::path(DEMOSITE_MEDIA_DIR) / demosite::SampleFileName(formatCode));
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

demosite::Video MakeVideo(std::string id, std::string title, int format,
                          std::string mediaQuery = {}) {
    demosite::Video video;
    video.id = std::move(id);
    video.title = std::move(title);
    video.formats = {format};
    video.mediaQuery = std::move(mediaQuery);
    return video;
}

class FileSafetyTest : public jobtest::SiteJobTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(SiteJobTest::SetUpTestSuite());
        // One title, different media at different speeds.
        site->AddVideo(MakeVideo("same-a", "Same Title", 5, "rate=150000"));
        site->AddVideo(MakeVideo("same-b", "Same Title", 34, "rate=400000"));
        site->AddVideo(MakeVideo("keep", "Keep Me", 18));
        site->AddVideo(MakeVideo("keep-slow", "Keep Me", 18, "rate=300000"));
        site->AddVideo(MakeVideo("keep-reset", "Keep Me", 18, "reset=100"));
        // 403 with the stream's headers: the header query passes, the download meets the error.
        site->AddVideo(MakeVideo("keep-forbidden", "Keep Me", 18, "status=403"));
    }
};

// Two jobs of one title at once: each gets its own file, with its own bytes.
TEST_F(FileSafetyTest, TwoJobsOfOneTitleAtOnceGetTwoIntactFiles) {
    TestWindow slowWindow, fastWindow;
    DownloadJobOutcome slow, fast;
    std::thread slowJob([&] { slow = Run(site->WatchUrl("same-a"), slowWindow); });
    std::thread fastJob([&] { fast = Run(site->WatchUrl("same-b"), fastWindow); });
    slowJob.join();
    fastJob.join();

    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"Same Title.flv", "Same Title (2).flv"}));
    for (auto [window, outcome, code] :
         {std::tuple{&slowWindow, &slow, 5}, std::tuple{&fastWindow, &fast, 34}}) {
        EXPECT_TRUE(outcome->completed);
        ASSERT_EQ(window->Rows().size(), 1u);
        const fs::path file = out / window->Rows().front().first;
        EXPECT_EQ(outcome->files, std::vector<std::string>{file.string()});
        EXPECT_TRUE(Contents(file) == Sample(code)) << file;
    }
}

TEST_F(FileSafetyTest, ThirtyJobsOfOneTitleAtOnceGetThirtyIntactDistinctFiles) {
    TestWindow window;
    for (int i = 0; i < kMaxJobs; ++i)
        ASSERT_TRUE(
            StartDownloadJob(jobtest::MakeJob(site->WatchUrl("keep"), kBestVideo, &window)));
    ASSERT_TRUE(window.WaitForFinished(kMaxJobs, std::chrono::seconds(180)));

    EXPECT_EQ(window.CompletionQuestions().size(), static_cast<std::size_t>(kMaxJobs));
    std::set<std::string> rows;
    for (const auto& [name, slot] : window.Rows()) rows.insert(name);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kMaxJobs));
    EXPECT_EQ(FilesIn(out), rows);  // no part left, no other name
    const std::string sample = Sample(18);
    int intact = 0;
    for (const std::string& name : rows) intact += Contents(out / name) == sample ? 1 : 0;
    EXPECT_EQ(intact, kMaxJobs);
    RecordProperty("intact_distinct_files", intact);
}

// For music the audio takes the same base as its video: two jobs of one title that convert and
// delete their videos at once each keep their own audio, and an audio name that is taken moves
// both files on.
TEST_F(FileSafetyTest, AudioFilesShareTheirVideosFreeBase) {
    g_settings.Type = 0;
    g_settings.DelVideoCheck = 0;
    TestWindow first, second;
    DownloadJobOutcome one, two;
    std::thread firstJob([&] { one = Run(site->WatchUrl("same-a"), first, 0); });
    std::thread secondJob([&] { two = Run(site->WatchUrl("same-a"), second, 0); });
    firstJob.join();
    secondJob.join();
    EXPECT_TRUE(one.completed);
    EXPECT_TRUE(two.completed);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"Same Title.mp3", "Same Title (2).mp3"}));
    for (const std::string& name : FilesIn(out))
        EXPECT_EQ(jobtest::ProbeAudio(out / name).codec, "mp3") << name;

    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(out / "Same Title.mp3") << "earlier";
    g_settings.DelVideoCheck = 1;
    TestWindow third;
    EXPECT_TRUE(Run(site->WatchUrl("same-a"), third, 0).completed);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"Same Title.mp3", "Same Title (2).flv",
                                                   "Same Title (2).mp3"}));
    EXPECT_EQ(Contents(out / "Same Title.mp3"), "earlier");
}

// A name held by a finished file or by a part (a job that runs, here or in another process, or
// one that failed earlier) is never reused, and what holds it stays as it was.
TEST_F(FileSafetyTest, TakenNamesAreNeverReused) {
    struct Row {
        std::vector<std::string> present;
        std::string expected;
    };
    for (const Row& row :
         {Row{{"Keep Me.mp4"}, "Keep Me (2).mp4"}, Row{{"Keep Me.mp4.part"}, "Keep Me (2).mp4"},
          Row{{"Keep Me.mp4", "Keep Me (2).mp4.part"}, "Keep Me (3).mp4"},
          Row{{"Keep Me (2).mp4"}, "Keep Me.mp4"}}) {
        SCOPED_TRACE(row.expected);
        fs::remove_all(out);
        fs::create_directories(out);
        for (const std::string& name : row.present) std::ofstream(out / name) << "earlier " << name;
        TestWindow window;
        EXPECT_TRUE(Run(site->WatchUrl("keep"), window).completed);
        ASSERT_EQ(window.Rows().size(), 1u);
        EXPECT_EQ(window.Rows().front().first, row.expected);
        EXPECT_TRUE(Contents(out / row.expected) == Sample(18));
        for (const std::string& name : row.present)
            EXPECT_EQ(Contents(out / name), "earlier " + name);
    }
}

// Whatever ends a download early, the earlier file of that title is untouched, nothing
// incomplete takes a final name, and the cause is on the status line before the message.
TEST_F(FileSafetyTest, AFailedOrStoppedDownloadNeverTouchesAnEarlierFile) {
    struct Row {
        std::string url;
        bool stopWhileDownloading;
        const char* message;
        const char* cause;         // a status text that must have been shown; empty: any
        std::uintmax_t partBytes;  // what "Keep Me (2).mp4.part" holds; 0: there is none
    };
    const std::string earlier = Sample(18);
    // Every try of "keep-reset" breaks after 100 bytes; each retry appends its 100.
    for (const Row& row :
         {Row{site->WatchUrl("keep-reset"), false, kFailed, "", 100 * (kDefaultRetries + 1)},
          Row{site->WatchUrl("keep-forbidden"), false, kFailed,
              "The server answered with HTTP status 403", 0},
          Row{site->WatchUrl("keep-slow"), true, kCanceled, "", 1}}) {
        SCOPED_TRACE(row.url);
        fs::remove_all(out);
        fs::create_directories(out);
        std::ofstream(out / "Keep Me.mp4", std::ios::binary) << earlier;
        TestWindow window;
        if (row.stopWhileDownloading) {
            window.OnStatus([](const JobStatus& status) {
                if (static_cast<int>(status.kind) == 1) StopJob(status.job);
            });
        }
        const DownloadJobOutcome outcome = Run(row.url, window);

        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(window.Messages(), std::vector<std::string>{row.message});
        EXPECT_TRUE(Contents(out / "Keep Me.mp4") == earlier);
        const auto texts = window.StatusTexts();
        ASSERT_FALSE(texts.empty());
        if (*row.cause) {
            EXPECT_TRUE(Contains(texts, row.cause)) << texts.back();
        }
        std::set<std::string> expected{"Keep Me.mp4"};
        if (row.partBytes > 0) {
            // The note beside it lets a later job of this video continue the part.
            expected.insert({"Keep Me (2).mp4.part", "Keep Me (2).mp4.part.resume"});
            const auto size = fs::file_size(out / "Keep Me (2).mp4.part");
            if (row.stopWhileDownloading) {
                EXPECT_GE(size, row.partBytes);
                EXPECT_LT(size, earlier.size());
            } else {
                EXPECT_EQ(size, row.partBytes);
            }
        }
        EXPECT_EQ(FilesIn(out), expected);
    }
}

// A stop asked for while the page is analysed ends the job there: no download is requested,
// no row is added, no file is made.
TEST_F(FileSafetyTest, StopDuringTheAnalysisStartsNoDownload) {
    // The format choice hands the window the quality it found: the analysis is nearly done.
    class StoppingWindow final : public JobHost {
    public:
        explicit StoppingWindow(TestWindow& inner) : m_inner(inner) {}
        void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
            m_inner.Post(message, wParam, lParam);
        }
        bool Ask(Question question, std::string_view text) override {
            return m_inner.Ask(question, text);
        }
        void Tell(std::string_view text) override { m_inner.Tell(text); }
        void Open(Place place, const std::string& target) override { m_inner.Open(place, target); }
        void AddJobRow(std::string text, int slot) override {
            m_inner.AddJobRow(std::move(text), slot);
        }
        void ReportOutcome(const DownloadJobOutcome& outcome) override {
            m_inner.ReportOutcome(outcome);
        }
        void SetQualitySelection(int) override {
            g_webGrabPool[g_nCurrentSlot.load()].m_lStop.exchange(1);
        }

    private:
        TestWindow& m_inner;
    };
    std::ofstream(out / "Keep Me.mp4") << "earlier";
    site->ClearRecord();
    TestWindow window;
    StoppingWindow stopping(window);
    const DownloadJobOutcome outcome =
        RunDownloadJob(jobtest::MakeJob(site->WatchUrl("keep"), kBestVideo, &stopping));
    ASSERT_TRUE(window.WaitForFinished(1));

    EXPECT_EQ(window.Messages(), std::vector<std::string>{kCanceled});
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(window.Rows().empty());
    int mediaRequests = 0;
    for (const auto& request : site->Requests())
        mediaRequests += request.target.starts_with("/videoplayback") ? 1 : 0;
    EXPECT_LE(mediaRequests, 1);  // the header query at most, never the download
    EXPECT_EQ(FilesIn(out), std::set<std::string>{"Keep Me.mp4"});
    EXPECT_EQ(Contents(out / "Keep Me.mp4"), "earlier");
}

// Stops at random moments, each with an earlier complete file of the title present.
TEST_F(FileSafetyTest, StopsAtRandomMomentsNeverDamageAnEarlierFile) {
    const char* configured = std::getenv("MELODRIFT_STOP_RUNS");  // more for the report's figures
    const int runs = configured ? std::atoi(configured) : 8;
    const std::string sample = Sample(18);
    std::ofstream(out / "Keep Me.mp4", std::ios::binary) << sample;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 600);
    for (int run = 0; run < runs; ++run) {
        TestWindow window;
        ASSERT_TRUE(
            StartDownloadJob(jobtest::MakeJob(site->WatchUrl("keep-slow"), kBestVideo, &window)));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        g_webGrabPool[g_nCurrentSlot.load()].m_lStop.exchange(1);
        ASSERT_TRUE(window.WaitForFinished(1));
    }
    int damaged = 0;
    int incompleteFinal = 0;
    for (const std::string& name : FilesIn(out)) {
        if (name.ends_with(".part") || name.ends_with(".part.resume"))
            continue;  // unfinished, and their notes
        if (Contents(out / name) != sample)
            (name == "Keep Me.mp4" ? damaged : incompleteFinal) += 1;
    }
    RecordProperty("runs", runs);
    RecordProperty("earlier_files_damaged", damaged);
    RecordProperty("incomplete_files_with_final_name", incompleteFinal);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(incompleteFinal, 0);
}

// Long titles are cut at whole characters so that the name, a numbering and the temporary
// suffix fit the folder entry.
TEST_F(FileSafetyTest, LongTitlesAreCutToFitAtWholeCharacters) {
    std::string japanese;
    for (int i = 0; i < 88; ++i) japanese += "\xE6\x97\xA5";  // 88 characters, 264 bytes
    for (const std::string& title : {std::string(300, 'x'), japanese}) {
        SCOPED_TRACE(title.size());
        site->AddVideo(MakeVideo("long", title, 18));
        for (const char* numbering : {"", " (2)"}) {
            TestWindow window;
            EXPECT_TRUE(Run(site->WatchUrl("long"), window).completed)
                << (window.Messages().empty() ? "" : window.Messages().front());
            ASSERT_EQ(window.Rows().size(), 1u);
            const std::string name = window.Rows().front().first;
            EXPECT_LE(name.size() + 5, kMaxNameLength) << name;
            EXPECT_TRUE(name.ends_with(std::string(numbering) + ".mp4")) << name;
            const std::string base =
                name.substr(0, name.size() - std::string(numbering).size() - 4);
            EXPECT_TRUE(title.starts_with(base));
            EXPECT_EQ(base.size() % (title == japanese ? 3 : 1), 0u);  // whole characters
            EXPECT_TRUE(Contents(out / name) == Sample(18));
        }
    }
}

// A title that cleans to nothing visible takes the made-up title; control characters and
// invisible characters go like the nine. (A page is text up to its first NUL, so a NUL cannot reach
// a title from a page; the name cleaning and the file layer refuse one all the same, see their own
// tests.)
TEST_F(FileSafetyTest, TitlesThatCleanToNothingTakeTheMadeUpTitle) {
    struct Row {
        std::string title;
        std::string pattern;
    };
    for (const Row& row : {Row{"&quot;:*?|/\\&quot;", kMadeUpName}, Row{"...", kMadeUpName},
                           Row{". . .", kMadeUpName}, Row{"\x01\x02\x7F", kMadeUpName},
                           Row{"Tab\tand\x1B[31mRed", "Taband\\[31mRed"},
                           // zero-width space, byte order mark, word joiner: invisible, as if empty
                           Row{"\xE2\x80\x8B\xEF\xBB\xBF\xE2\x81\xA0", kMadeUpName},
                           // a line separator and a zero-width joiner inside a title
                           Row{"Line\xE2\x80\xA8"
                               "Break\xE2\x80\x8D"
                               "s",
                               "LineBreaks"}}) {
        site->AddVideo(MakeVideo("cleaned", row.title, 18));
        TestWindow window;
        EXPECT_TRUE(Run(site->WatchUrl("cleaned"), window).completed);
        ASSERT_EQ(window.Rows().size(), 1u);
        const std::string name = window.Rows().front().first;
        EXPECT_TRUE(std::regex_match(name, std::regex(row.pattern + "\\.mp4"))) << name;
        EXPECT_TRUE(fs::is_regular_file(out / name));
    }
}

// A file that cannot be made says why: the system's own text comes before "Download failed.".
TEST_F(FileSafetyTest, AFileThatCannotBeMadeNamesTheSystemsReason) {
    // A folder so deep that no file in it has a path the system accepts.
    fs::path deep = out;
    while (deep.string().size() < 3880) deep /= std::string(200, 'd');
    deep /= std::string(4085 - deep.string().size(), 'e');  // a folder path just below 4096 bytes
    g_settings.SetSavedDir(deep.string());
    TestWindow window;
    Run(site->WatchUrl("keep"), window);
    EXPECT_EQ(window.Messages(), std::vector<std::string>{kFailed});
    EXPECT_TRUE(Contains(window.StatusTexts(), "File name too long"));
    EXPECT_TRUE(window.Rows().empty());
}

}  // namespace
