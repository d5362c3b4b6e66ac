// Jobs whose download breaks: tried again and continued where it broke, stopped while they
// wait, and continued from the part an earlier run left. The local video site over loopback,
// real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "jobs/resume_note.h"
#include "net/retry_policy.h"
#include "tests/jobs/job_test_support.h"
#include "tests/support/request_header.h"
#include "tools/demosite/body.h"
#include "tools/demosite/demosite.h"

namespace fs = std::filesystem;
using jobtest::TestWindow;

namespace {

using namespace std::chrono_literals;

constexpr const char* kCompleted = "Job completed successfully. Open the directory?";
constexpr const char* kCanceled = "Download canceled by user.";
constexpr int kBestVideo = 6;  // the video kind's "Best Available": takes whatever is offered

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

class ResumeTest : public jobtest::SiteJobTest {
protected:
    // A video of the sample in format 18 whose media address carries mediaQuery.
    std::string AddVideo(const std::string& id, const std::string& mediaQuery,
                         const std::string& title = "Resumed") {
        demosite::Video video;
        video.id = id;
        video.title = title;
        video.formats = {18};
        video.mediaQuery = mediaQuery;
        site->AddVideo(video);
        return site->WatchUrl(id);
    }

    // The Range header of each download request of the media ("(missing)" where none was sent).
    std::vector<std::string> MediaRanges() const {
        std::vector<std::string> ranges;
        for (const auto& request : site->Requests()) {
            if (request.target.starts_with("/videoplayback")) {
                ranges.push_back(testsupport::RequestHeader(request, "Range"));
            }
        }
        return ranges;
    }

    // The If-Range header of the last download request of the media.
    std::string LastIfRange() const {
        std::string ifRange;
        for (const auto& request : site->Requests()) {
            if (request.target.starts_with("/videoplayback"))
                ifRange = testsupport::RequestHeader(request, "If-Range");
        }
        return ifRange;
    }

    // An earlier run of the video that ended after 20000 bytes: every request of its media
    // breaks there and it has no retries. Leaves the part and its note.
    void LeaveBrokenPart(const std::string& id, const std::string& mediaQuery) {
        const std::string url =
            AddVideo(id, mediaQuery + (mediaQuery.empty() ? "" : "&") + "reset=20000");
        TestWindow window;
        std::unique_ptr<DownloadJob> job = jobtest::MakeJob(url, kBestVideo, &window);
        job->retries = 0;
        EXPECT_FALSE(RunDownloadJob(std::move(job)).completed);
        ASSERT_TRUE(window.WaitForFinished(1));
        ASSERT_EQ(FilesIn(out),
                  (std::set<std::string>{"Resumed.mp4.part", "Resumed.mp4.part.resume"}));
        ASSERT_EQ(fs::file_size(out / "Resumed.mp4.part"), 20000u);
        site->ClearRecord();
    }
};

// The header query's answer is the download's first try: it breaks after 20000 bytes, and the
// retry asks for the rest. The row and the status line say so.
TEST_F(ResumeTest, ABrokenDownloadIsContinuedAndTheFileIsExact) {
    TestWindow window;
    const DownloadJobOutcome outcome =
        Run(AddVideo("reset-once", "reset=20000&fail_first=1"), window);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(window.CompletionQuestions(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(Contains(window.StatusTexts(), "Connection lost, retrying (1/5) in 1 s.."));
    const std::vector<std::string> ranges = MediaRanges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back(), "bytes=20000-");
    EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
    EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
}

// A Stop while the job waits for its next try ends the job at once with the cancel message.
TEST_F(ResumeTest, StopDuringAWaitCancelsAtOnce) {
    SetRetrySecond(1s);  // a real 30 s wait that only the Stop can cut short
    TestWindow window;
    window.OnStatus([](const JobStatus& status) {
        if (status.text.find(", retrying (") != std::string::npos) StopJob(status.job);
    });
    const auto started = std::chrono::steady_clock::now();
    const DownloadJobOutcome outcome =
        Run(AddVideo("busy", "status=503&retry_after=30&fail_first=1"), window);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(window.Messages(), std::vector<std::string>{kCanceled});
    EXPECT_TRUE(Contains(window.StatusTexts(), "Server busy (HTTP 503), retrying (1/5) in 30 s.."));
    EXPECT_EQ(MediaRanges().size(), 1u);  // the header query, whose answer the download took
    EXPECT_TRUE(FilesIn(out).empty());    // nothing arrived, so no part holds the name
}

// A part an earlier run left, whether its download broke or the user stopped it, is continued
// by the next job of the same video: one ranged request, one exact file, no "(2)".
TEST_F(ResumeTest, TheNextJobOfTheVideoContinuesThePartAnEarlierRunLeft) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "broke");
        fs::remove_all(out);
        fs::create_directories(out);
        if (stopped) {
            TestWindow window;
            window.OnStatus([](const JobStatus& status) {
                if (status.percent > 0) StopJob(status.job);
            });
            EXPECT_FALSE(Run(AddVideo("earlier", "rate=20000"), window).completed);
            EXPECT_EQ(window.Messages(), std::vector<std::string>{kCanceled});
            ASSERT_TRUE(FilesIn(out).contains("Resumed.mp4.part.resume"));
            site->ClearRecord();
        } else {
            LeaveBrokenPart("earlier", "");
        }
        const std::uint64_t held = fs::file_size(out / "Resumed.mp4.part");
        ASSERT_GT(held, 0u);

        TestWindow window;
        const DownloadJobOutcome outcome = Run(AddVideo("earlier", ""), window);
        EXPECT_TRUE(outcome.completed);
        EXPECT_EQ(MediaRanges().back(), "bytes=" + std::to_string(held) + "-");
        EXPECT_EQ(LastIfRange(), "Sat, 01 Mar 2025 12:00:00 GMT");
        EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
        EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
    }
}

// A title cut to the longest name the folder takes still leaves room for the part's note, so
// its part is continued like any other.
TEST_F(ResumeTest, APartOfTheLongestNameIsContinuedToo) {
    const std::string title(300, 'x');
    std::unique_ptr<DownloadJob> job =
        jobtest::MakeJob(AddVideo("long", "reset=20000", title), kBestVideo, nullptr);
    job->retries = 0;
    EXPECT_FALSE(RunDownloadJob(std::move(job)).completed);
    std::string note;
    for (const std::string& name : FilesIn(out)) {
        if (name.ends_with(".part.resume")) note = name;
    }
    ASSERT_FALSE(note.empty()) << "no note beside the long title's part";
    site->ClearRecord();

    TestWindow window;
    EXPECT_TRUE(Run(AddVideo("long", "", title), window).completed);
    EXPECT_EQ(MediaRanges().back(), "bytes=20000-");
    const std::string video = note.substr(0, note.size() - std::string(".part.resume").size());
    EXPECT_EQ(FilesIn(out), std::set<std::string>{video});
    EXPECT_TRUE(Contents(out / video) == jobtest::SampleBytes(18));
}

// The stream changed since the part was written (another Last-Modified): the server sends it
// whole, and the file holds only the new stream.
TEST_F(ResumeTest, AChangedStreamIsDownloadedWhole) {
    LeaveBrokenPart("changed", "lastmod=Sat, 01 Mar 2025 12:00:00 GMT");
    TestWindow window;
    EXPECT_TRUE(
        Run(AddVideo("changed", "lastmod=Sun, 02 Mar 2025 12:00:00 GMT"), window).completed);
    EXPECT_EQ(MediaRanges().back(), "bytes=20000-");
    EXPECT_EQ(LastIfRange(), "Sat, 01 Mar 2025 12:00:00 GMT");
    EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
    EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
}

// Only the video the part came from continues it. Another video of the same title, a part
// whose note is gone or does not match it, and a note whose part was deleted by hand are
// passed by; nothing of the earlier run's is touched or continued blindly.
TEST_F(ResumeTest, OnlyAPartThatProvablyMatchesIsContinued) {
    struct Case {
        const char* name;
        std::string video;                            // the next job's video
        std::function<void(const fs::path&)> change;  // done to the earlier run's files
        std::set<std::string> after;
    };
    const std::set<std::string> partKept{"Resumed.mp4.part", "Resumed.mp4.part.resume",
                                         "Resumed (2).mp4"};
    const std::vector<Case> cases = {
        {"another video", "other", [](const fs::path&) {}, partKept},
        {"no note",
         "first",
         [](const fs::path& folder) { fs::remove(folder / "Resumed.mp4.part.resume"); },
         {"Resumed.mp4.part", "Resumed (2).mp4"}},
        {"part grew since its note",
         "first",
         [](const fs::path& folder) {
             std::ofstream(folder / "Resumed.mp4.part", std::ios::app) << "x";
         },
         {"Resumed.mp4.part", "Resumed (2).mp4"}},
        {"part deleted by hand",
         "first",
         [](const fs::path& folder) { fs::remove(folder / "Resumed.mp4.part"); },
         {"Resumed.mp4"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out);
        fs::create_directories(out);
        LeaveBrokenPart("first", "");
        test.change(out);
        const std::string changed =
            fs::exists(out / "Resumed.mp4.part") ? Contents(out / "Resumed.mp4.part") : "";
        AddVideo("first", "");
        AddVideo("other", "");

        TestWindow window;
        EXPECT_TRUE(Run(site->WatchUrl(test.video), window).completed);
        EXPECT_EQ(FilesIn(out), test.after);
        const bool passedBy = test.after.contains("Resumed (2).mp4");
        EXPECT_TRUE(Contents(out / (passedBy ? "Resumed (2).mp4" : "Resumed.mp4")) ==
                    jobtest::SampleBytes(18));
        if (passedBy) {
            EXPECT_TRUE(Contents(out / "Resumed.mp4.part") == changed);
        }
        for (const std::string& range : MediaRanges()) EXPECT_EQ(range, "(missing)");
    }
}

// Two jobs of the video start at once beside one earlier part: one continues it, the other
// writes a file of its own. Both files are exact and nothing is left over.
TEST_F(ResumeTest, TwoJobsAtOnceNeverShareTheEarlierPart) {
    LeaveBrokenPart("twice", "");
    const std::string url = AddVideo("twice", "rate=30000");  // both jobs run side by side
    TestWindow first;
    TestWindow second;
    DownloadJobOutcome outcomes[2];
    std::thread other(
        [&] { outcomes[1] = RunDownloadJob(jobtest::MakeJob(url, kBestVideo, &second)); });
    outcomes[0] = RunDownloadJob(jobtest::MakeJob(url, kBestVideo, &first));
    other.join();
    EXPECT_TRUE(outcomes[0].completed);
    EXPECT_TRUE(outcomes[1].completed);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"Resumed.mp4", "Resumed (2).mp4"}));
    EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
    EXPECT_TRUE(Contents(out / "Resumed (2).mp4") == jobtest::SampleBytes(18));
    const std::vector<std::string> ranges = MediaRanges();
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), "bytes=20000-"), 1);
}

// The save folder fills up mid-download (a file size limit stands in for a full disk: writes
// past it fail as they would with no space left). What the note says the part holds is what
// is on disk, not what was handed to the file's buffer, so the next job continues it exactly;
// a part that got nothing on disk is not left behind.
TEST_F(ResumeTest, APartCutShortByAFullDiskIsContinuedExactly) {
    struct Case {
        const char* name;
        rlim_t room;  // bytes a file may reach
        std::set<std::string> left;
    };
    const std::vector<Case> cases = {
        {"some bytes on disk", 20000, {"Resumed.mp4.part", "Resumed.mp4.part.resume"}},
        {"nothing on disk", 0, {}},
    };
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string url = AddVideo("full", "");
        rlimit unlimited{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        rlimit limited = unlimited;
        limited.rlim_cur = test.room;
        TestWindow first;
        std::unique_ptr<DownloadJob> job = jobtest::MakeJob(url, kBestVideo, &first);
        job->retries = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const DownloadJobOutcome cut = RunDownloadJob(std::move(job));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_FALSE(cut.completed);
        ASSERT_TRUE(first.WaitForFinished(1));
        EXPECT_EQ(first.Messages(), std::vector<std::string>{"Download failed."});
        EXPECT_EQ(FilesIn(out), test.left);
        if (test.room == 0) continue;
        ASSERT_EQ(fs::file_size(out / "Resumed.mp4.part"), test.room);

        site->ClearRecord();
        TestWindow next;
        EXPECT_TRUE(Run(url, next).completed);
        EXPECT_EQ(MediaRanges().back(), "bytes=" + std::to_string(test.room) + "-");
        EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
        EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
    }
}

// The stream's sample with its bytes from offset 64 on changed, as the local site's
// change_after= serves it.
std::string ChangedSample() {
    const std::string sample = jobtest::SampleBytes(18);
    std::string changed(sample.size(), '\0');
    demosite::ChangedBody(demosite::SharedBody(std::make_shared<const std::string>(sample)))
        .read(0, changed.data(), changed.size());
    return changed;
}

std::string Joined(const std::string& query, const std::string& more) {
    return query.empty() || more.empty() ? query + more : query + "&" + more;
}

// A part is noted for a later run only when a validator vouches for its bytes (a Last-Modified
// or a strong ETag): the next run continues it when the stream is the same, and downloads the
// new one whole when it changed. With a weak ETag or none there is no note, the outcome says so,
// and the next run writes a file of its own beside the part: never a patchwork of two streams.
TEST_F(ResumeTest, OnlyAVouchedPartIsNotedAndContinued) {
    struct Validator {
        const char* name;
        std::string query;
        bool noted;
    };
    const Validator validators[] = {
        {"Last-Modified only", "", true},
        {"strong ETag only", "nolastmod=1&etag=%22v1%22", true},
        {"weak ETag only", "nolastmod=1&etag=W%2F%22v1%22", false},
        {"no validator", "nolastmod=1", false},
    };
    const std::string changedSample = ChangedSample();
    for (const Validator& validator : validators) {
        for (const bool streamChanges : {false, true}) {
            SCOPED_TRACE(std::string(validator.name) +
                         (streamChanges ? ", stream changed" : ", same stream"));
            fs::remove_all(out);
            fs::create_directories(out);
            TestWindow first;
            std::unique_ptr<DownloadJob> job = jobtest::MakeJob(
                AddVideo("vouched", Joined(validator.query, "reset=20000")), kBestVideo, &first);
            job->retries = 0;
            const DownloadJobOutcome broken = RunDownloadJob(std::move(job));
            ASSERT_TRUE(first.WaitForFinished(1));
            EXPECT_EQ(broken.keptPart, (out / "Resumed.mp4.part").string());
            EXPECT_EQ(broken.keptPartNoted, validator.noted);
            EXPECT_EQ(fs::exists(out / "Resumed.mp4.part.resume"), validator.noted);
            site->ClearRecord();

            TestWindow next;
            const std::string query =
                Joined(validator.query, streamChanges ? "change_after=0" : "");
            EXPECT_TRUE(Run(AddVideo("vouched", query), next).completed);
            const std::string& stream = streamChanges ? changedSample : jobtest::SampleBytes(18);
            if (validator.noted) {
                EXPECT_EQ(MediaRanges().back(), "bytes=20000-");
                EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
                EXPECT_TRUE(Contents(out / "Resumed.mp4") == stream);
            } else {
                for (const std::string& range : MediaRanges()) EXPECT_EQ(range, "(missing)");
                EXPECT_EQ(FilesIn(out),
                          (std::set<std::string>{"Resumed.mp4.part", "Resumed (2).mp4"}));
                EXPECT_TRUE(Contents(out / "Resumed (2).mp4") == stream);
            }
        }
    }
}

// A continued part whose next answer lies about its range is started over, and the video that
// takes the final name is exactly the stream.
TEST_F(ResumeTest, ARangeLieNeverReachesTheVideo) {
    for (const char* lie :
         {"extra=1", "extra=5000", "closed=206&extra=7000", "whole=1", "multipart=1"}) {
        SCOPED_TRACE(lie);
        fs::remove_all(out);
        fs::create_directories(out);
        LeaveBrokenPart("lied", "");
        TestWindow window;
        EXPECT_TRUE(Run(AddVideo("lied", lie), window).completed);
        // The header query, the ranged try that met the lie, and the whole stream.
        EXPECT_EQ(MediaRanges(),
                  (std::vector<std::string>{"(missing)", "bytes=20000-", "(missing)"}));
        EXPECT_EQ(FilesIn(out), std::set<std::string>{"Resumed.mp4"});
        EXPECT_TRUE(Contents(out / "Resumed.mp4") == jobtest::SampleBytes(18));
    }
}

// An empty answer (a 204, or a 200 with nothing in it) is no stream: the job fails saying so,
// and no empty part is left behind.
TEST_F(ResumeTest, AnEmptyAnswerLeavesNoPart) {
    for (const char* query : {"empty=1", "empty=1&status=204"}) {
        SCOPED_TRACE(query);
        fs::remove_all(out);
        fs::create_directories(out);
        TestWindow window;
        const DownloadJobOutcome outcome = Run(AddVideo("empty", query), window);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(window.Messages(), std::vector<std::string>{"Download failed."});
        EXPECT_TRUE(Contains(window.StatusTexts(),
                             "The server sent an empty answer instead of the stream"));
        EXPECT_TRUE(FilesIn(out).empty());
        EXPECT_TRUE(outcome.keptPart.empty());
    }
}

// A note is read back only as this program wrote it; a Last-Modified that would add a line
// gives no note at all.
TEST(ResumeNote, ReadsBackOnlyWholeNotesOfItsOwn) {
    testsupport::TempFolder temp;
    const std::string part = (temp.Path() / "Title.mp4.part").string();
    const ResumeNote note{"http://127.0.0.1:1/watch?v=x", 18, 5000, "Sat, 01 Mar 2025 12:00:00 GMT",
                          1200};
    ASSERT_TRUE(WriteResumeNote(part, note));
    const auto read = ReadResumeNote(part);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->address, note.address);
    EXPECT_EQ(read->format, 18);
    EXPECT_EQ(read->length, 5000u);
    EXPECT_EQ(read->lastModified, note.lastModified);
    EXPECT_EQ(read->held, 1200u);
    EXPECT_FALSE(WriteResumeNote(part, note));  // one note per part

    ResumeNote forged = note;
    const std::string bad[] = {
        "",
        "Melodrift resume 1\naddress=a\nformat=18\nlength=5000\nlast-modified=d\n",  // a field
                                                                                     // missing
        "Melodrift resume 1\naddress=a\nformat=18\nlength=-5\nlast-modified=d\nheld=1\n",
        "Melodrift resume 1\naddress=a\nformat=18\nlength=5000\nlast-modified=d\nheld=1",  // cut
                                                                                           // short
        "Melodrift resume 2\naddress=a\nformat=18\nlength=5000\nlast-modified=d\nheld=1\n",  // its
                                                                                             // ETag
                                                                                             // line
                                                                                             // missing
        "Melodrift resume 2\naddress=a\nformat=18\nlength=5000\nlast-modified=\nheld=1\netag=\n",  // no validator
        "Melodrift resume "
        "2\naddress=a\nformat=18\nlength=5000\nlast-modified=\nheld=1\netag=W/\"v\"\n",
        "Melodrift resume "
        "1\naddress=a\nformat=18\nlength=5000\nlast-modified=d\nheld=1\netag=\"v\"\n",
        "Melodrift resume "
        "3\naddress=a\nformat=18\nlength=5000\nlast-modified=d\nheld=1\netag=\"v\"\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        std::ofstream(ResumeNotePath(part), std::ios::binary | std::ios::trunc) << text;
        EXPECT_FALSE(ReadResumeNote(part));
    }
    fs::remove(ResumeNotePath(part));
    // A strong ETag alone vouches for a part; a weak one is no validator.
    ResumeNote tagged{"http://127.0.0.1:1/watch?v=x", 18, 5000, "", 1200, "\"v1\""};
    ASSERT_TRUE(WriteResumeNote(part, tagged));
    ASSERT_TRUE(ReadResumeNote(part));
    EXPECT_EQ(ReadResumeNote(part)->entityTag, "\"v1\"");
    EXPECT_EQ(ReadResumeNote(part)->lastModified, "");
    fs::remove(ResumeNotePath(part));
    tagged.entityTag = "W/\"v1\"";
    EXPECT_FALSE(WriteResumeNote(part, tagged));
    // A note an earlier version wrote (no ETag line) is still read.
    std::ofstream(ResumeNotePath(part), std::ios::binary | std::ios::trunc)
        << "Melodrift resume 1\naddress=a\nformat=18\nlength=5000\nlast-modified=d\nheld=1\n";
    ASSERT_TRUE(ReadResumeNote(part));
    EXPECT_EQ(ReadResumeNote(part)->lastModified, "d");
    EXPECT_EQ(ReadResumeNote(part)->entityTag, "");
    fs::remove(ResumeNotePath(part));
    forged.lastModified = "Sat, 01 Mar 2025\r\naddress=http://elsewhere/";
    EXPECT_FALSE(WriteResumeNote(part, forged));
    EXPECT_FALSE(fs::exists(ResumeNotePath(part)));
}

}  // namespace
