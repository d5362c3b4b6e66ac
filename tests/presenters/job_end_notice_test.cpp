// The words of the notification a job's end gives while the user is elsewhere.
#include "presenters/job_end_notice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/download_job.h"

namespace {

// Builds an outcome from only the fields the notice reads; completed is derived from end, so only
// JobEnd::Completed ever counts as completed.
DownloadJobOutcome Outcome(JobEnd end, std::string title, std::vector<std::string> files = {},
                           std::string lastWord = {},
                           std::string address = "http://videos.test/watch?v=abc") {
    DownloadJobOutcome outcome;
    outcome.end = end;
    // ConversionFailed therefore stays not completed even when a video file is listed, which the
    // table relies on for its error category.
    outcome.completed = end == JobEnd::Completed;
    outcome.address = std::move(address);
    outcome.title = std::move(title);
    outcome.files = std::move(files);
    outcome.lastWord = std::move(lastWord);
    return outcome;
}

}  // namespace

// Each row pairs an outcome with the expected summary, body, folder, category and failed flag.
// With files, the body names only the first file's name, for example "Song Live.mp3" from
// "/music/Song Live.mp3", and the folder is that file's parent. Without files, the body is bare
// "Saved" and the folder is empty. A blank title is expected to fall back to the address, and a
// blank title with a blank address falls back to a fixed name. A root file "/Root.mp3" keeps "/"
// as its folder.
TEST(JobEndNotice, EachEndingHasItsWords) {
    const struct {
        DownloadJobOutcome outcome;
        JobEndNotice notice;
    } cases[] = {
        {Outcome(JobEnd::Completed, "Song: Live", {"/music/Song Live.mp3", "/music/Song Live.mp4"}),
         {"Song: Live", "Saved: Song Live.mp3", "/music", "transfer.complete", false}},
        {Outcome(JobEnd::Completed, "Song"), {"Song", "Saved", "", "transfer.complete", false}},
        {Outcome(JobEnd::Failed, "Song", {}, "Download failed."),
         {"Song", "Download failed: Song", "", "transfer.error", true}},
        {Outcome(JobEnd::Failed, "", {},
                 "Cannot download the video at this time, please try later."),
         {"http://videos.test/watch?v=abc",
          "Download failed: http://videos.test/watch?v=abc\nCannot download the video at this "
          "time, please try later.",
          "", "transfer.error", true}},
        {Outcome(JobEnd::Failed, " \n", {}, "", "\t"),
         {"Melodrift", "Download failed: Melodrift", "", "transfer.error", true}},
        {Outcome(JobEnd::Canceled, "Song", {"/music/Song.mp4.part"}, "Download canceled by user."),
         {"Song", "Download canceled: Song", "", "transfer", false}},
        {Outcome(JobEnd::ConversionFailed, "Song", {"/music/Song.mp4"}),
         {"Song", "Conversion failed: Song\nThe video is kept: Song.mp4", "/music",
          "transfer.error", true}},
        {Outcome(JobEnd::ConversionFailed, "Song"),
         {"Song", "Conversion failed: Song", "", "transfer.error", true}},
        {Outcome(JobEnd::Completed, "Root", {"/Root.mp3"}),
         {"Root", "Saved: Root.mp3", "/", "transfer.complete", false}},
    };
    // Fields are checked one by one so that a failure names the field that differs.
    for (const auto& c : cases) {
        const JobEndNotice notice = NoticeFor(c.outcome);
        // The trace label is the title, so rows with a blank title show an empty label.
        SCOPED_TRACE(c.outcome.title);
        EXPECT_EQ(notice.summary, c.notice.summary);
        EXPECT_EQ(notice.body, c.notice.body);
        EXPECT_EQ(notice.folder, c.notice.folder);
        EXPECT_EQ(notice.category, c.notice.category);
        EXPECT_EQ(notice.failed, c.notice.failed);
    }
}

// A file named without its folder is offered in the folder it is in: the current one.
TEST(JobEndNotice, RelativeFileOffersAnAbsoluteFolder) {
    // A relative path is expected to resolve against the process's current directory, so the
    // expected folder depends on where the test runs.
    const JobEndNotice notice = NoticeFor(Outcome(JobEnd::Completed, "Song", {"saved/Song.mp3"}));
    EXPECT_EQ(notice.body, "Saved: Song.mp3");
    EXPECT_EQ(notice.folder, (std::filesystem::current_path() / "saved").string());
}

// Titles come from web pages; a notification's summary is one line whatever they hold.
TEST(JobEndNotice, OneLineJoinsEveryKindOfWhiteSpace) {
    const struct {
        std::string_view text;
        std::string_view line;
    } cases[] = {
        {"Two\nlines\t here", "Two lines here"},
        {"  padded  ", "padded"},
        {"a\r\n\r\nb\vc\fd", "a b c d"},
        {"no\xC2\xA0"
         "break\xE2\x80\xA8line\xE3\x80\x80wide\xC2\x85next",
         "no break line wide next"},
        {"thin\xE2\x80\x89space \xE2\x80\xAF narrow", "thin space narrow"},
        {"\xE2\x80\x8B"
         "zero width stays",
         "\xE2\x80\x8B"
         "zero width stays"},  // not white space
        {"caf\xC3\xA9 \xE2\x80\x94 ok", "caf\xC3\xA9 \xE2\x80\x94 ok"},
        {"\xE2\x80", "\xE2\x80"},  // a cut character is left as it is
        {"", ""},
        {" \t\n", ""},
    };
    // Runs of white space collapse to one space and the ends are trimmed, for example
    // "a\r\n\r\nb\vc\fd" gives "a b c d". Multi-byte sequences between words in the table collapse
    // the same way, other text is kept byte for byte, and an incomplete sequence passes through.
    // The input is streamed on failure.
    for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}
