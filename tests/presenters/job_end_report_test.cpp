// Who is asked what, and who is told, when a job ends: the Main page's own job keeps its box,
// links ask nothing, the desktop hears only while the user is elsewhere, and a close tells none.
#include "presenters/job_end_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "jobs/download_job.h"

namespace {

using Kind = JobEndBox::Kind;

// Every case shares this address, and a job with a blank title or one that broke off is expected
// to show it as the job's name.
constexpr const char* kAddress = "http://videos.test/watch?v=abc";

// Every case shares the title, the save folder and the address, so the rows differ only in end,
// origin, last word, cause and files.
JobEnded Ended(JobEnd end, bool fromLink, std::string lastWord, JobCause cause = {},
               std::vector<std::string> files = {}) {
    JobEnded ended;
    ended.fromLink = fromLink;
    ended.outcome.end = end;
    ended.outcome.completed = end == JobEnd::Completed;
    ended.outcome.address = kAddress;
    ended.outcome.title = "Song: Live";
    ended.outcome.files = std::move(files);
    ended.outcome.lastWord = std::move(lastWord);
    ended.outcome.saveFolder = "/music";
    ended.cause = std::move(cause);
    return ended;
}

}  // namespace

// Closing wins over everything, with no box and no notification. A link never gets a box and
// notifies only while the user is away. The page's own job always gets its box, and notify is set
// only when the user is away. A failure's text is the cause, then a period unless it already ends
// with one, then the last word. For example "The connection to the server broke off." with
// "Download failed." joins with one space. A cancel is a Notice, not a Failure.
TEST(JobEndReport, WhoIsAskedWhat) {
    const JobEnded completed = Ended(JobEnd::Completed, false, "Job completed successfully.", {},
                                     {"/music/Song Live.mp3", "/music/Song Live.mp4"});
    JobEnded link = completed;
    link.fromLink = true;
    const JobEnded notFound =
        Ended(JobEnd::Failed, false, "Cannot download the video at this time, please try later.",
              {CauseKind::Server, "The server answered with HTTP status 404"});
    const JobEnded lost = Ended(JobEnd::Failed, false, "Download failed.",
                                {CauseKind::Connection, "The connection to the server broke off."});
    JobEnded untitled = Ended(JobEnd::Failed, false, "Download failed.");
    untitled.outcome.title = " \n";
    const JobEnded stopped = Ended(JobEnd::Canceled, false, "Download canceled by user.");
    const JobEnded unconverted =
        Ended(JobEnd::ConversionFailed, false,
              "Converting the audio failed. The video is kept at /music/Song Live.mp4",
              {CauseKind::Conversion, "ffmpeg ended with status 1"}, {"/music/Song Live.mp4"});
    // Left mostly default, with no title, end, last word or files, so the expected box uses the
    // generic sentence and the address.
    JobEnded brokeOff;
    brokeOff.brokeOff = true;
    brokeOff.outcome.address = kAddress;
    JobEnded linkFailed = notFound;
    linkFailed.fromLink = true;

    // Default box, the expected result whenever nothing should be shown.
    const JobEndBox noBox;
    const JobEndBox question{Kind::Completion, "Job completed successfully. Open the directory?",
                             "Song Live.mp3", "/music"};
    const struct {
        const char* name;
        // A reference to the locals above, which live for the whole test.
        const JobEnded& ended;
        bool userHere;
        bool closing;
        JobEndTelling telling;
    } cases[] = {
        {"the page's job, user here", completed, true, false, {question, false}},
        {"the page's job, user away: the box waits and the desktop is told",
         completed,
         false,
         false,
         {question, true}},
        {"a link, user here: its row says it", link, true, false, {noBox, false}},
        {"a link, user away", link, false, false, {noBox, true}},
        {"a failed link asks nothing either", linkFailed, true, false, {noBox, false}},
        {"a failure names its cause before the program's sentence",
         notFound,
         true,
         false,
         {{Kind::Failure,
           "The server answered with HTTP status 404. Cannot download the video at this time, "
           "please try later.",
           "Song: Live", ""},
          false}},
        {"a cause that ends its sentence",
         lost,
         true,
         false,
         {{Kind::Failure, "The connection to the server broke off. Download failed.", "Song: Live",
           ""},
          false}},
        {"no title: the job is its address",
         untitled,
         true,
         false,
         {{Kind::Failure, "Download failed.", kAddress, ""}, false}},
        {"a stop is a notice, not a failure",
         stopped,
         true,
         false,
         {{Kind::Notice, "Download canceled by user.", "Song: Live", ""}, false}},
        {"a conversion that failed names the kept video",
         unconverted,
         true,
         false,
         {{Kind::Failure,
           "ffmpeg ended with status 1. Converting the audio failed. The video is kept at "
           "/music/Song Live.mp4",
           "Song Live.mp4", ""},
          false}},
        {"a job that broke off",
         brokeOff,
         true,
         false,
         {{Kind::Failure, "Cannot download the video at this time, please try later.", kAddress,
           ""},
          false}},
        {"closing tells nobody", completed, false, true, {noBox, false}},
        {"closing: nor of a failure", notFound, true, true, {noBox, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind, text, job and folder are compared one by one, then the notify flag.
        const JobEndTelling telling = TellingFor(c.ended, c.userHere, c.closing);
        EXPECT_EQ(telling.box.kind, c.telling.box.kind);
        EXPECT_EQ(telling.box.text, c.telling.box.text);
        EXPECT_EQ(telling.box.job, c.telling.box.job);
        EXPECT_EQ(telling.box.folder, c.telling.box.folder);
        EXPECT_EQ(telling.notify, c.telling.notify);
    }
}

namespace {

// The view as a front end would be: it records what it was asked to do.
struct RecordingView final : JobEndView {
    // Read on each OnEnded call, so flipping the field between calls changes the presenter's
    // choice.
    bool UserIsHere() const override { return userHere; }
    // Boxes and their activate flags go into parallel vectors, so the same index refers to the
    // same call.
    void ShowBox(const JobEndBox& box, bool activate) override {
        boxes.push_back(box);
        activated.push_back(activate);
    }
    void Notify(const JobEndNotice& notice) override { notices.push_back(notice); }

    bool userHere = true;
    std::vector<JobEndBox> boxes;
    std::vector<bool> activated;
    std::vector<JobEndNotice> notices;
};

}  // namespace

// A box never takes the focus from another program: it opens active only while the user is in
// the program; the notification carries the cause.
TEST(JobEndReport, ThePresenterAsksTheViewAndStealsNoFocus) {
    RecordingView view;
    JobEndPresenter presenter(view);
    const JobEnded failed =
        Ended(JobEnd::Failed, false, "Cannot download the video at this time, please try later.",
              {CauseKind::Content, "The address does not lead to a video page"});
    // The user is here: the box is expected to open active and no notification to go out.
    presenter.OnEnded(failed);
    view.userHere = false;
    // The user is away: the box is expected to open inactive, and one notification to carry the
    // cause and the last word on its second line.
    presenter.OnEnded(failed);
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.activated, (std::vector<bool>{true, false}));
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices.front().body,
              "Download failed: Song: Live\nThe address does not lead to a video page. Cannot "
              "download the video at this time, please try later.");

    // Once closing, another end is expected to add neither a box nor a notification, so both
    // counts stay as before.
    presenter.SetClosing(true);
    presenter.OnEnded(failed);
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.notices.size(), 1u);
}
