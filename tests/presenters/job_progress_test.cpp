// The progress record a job session keeps of each job: the download's figures while it runs,
// and the cause its last word carries.
#include "presenters/job_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = JobProgress::Clock;

// A plain text status for job 7, of neither Progress nor Last kind. The told value marks it as
// telling of a cause.
JobStatus Text(std::string text, CauseKind told = CauseKind::None) {
    JobStatus status;
    status.job = 7;
    status.text = std::move(text);
    status.told = told;
    return status;
}

// Percent is received times 100 over length in 64-bit arithmetic, or -1 when the length is unknown
// (zero). For example 3000 of 4000 gives 75.
JobStatus Progress(std::uint64_t received, std::uint64_t length, Clock::time_point at) {
    JobStatus status;
    status.job = 7;
    status.kind = JobStatus::Kind::Progress;
    status.text = "Downloading..";
    status.received = received;
    status.streamLength = length;
    status.at = at;
    status.percent = length == 0 ? -1 : static_cast<int>(received * 100 / length);
    return status;
}

// A final status whose percent is 100 on success and -1 otherwise.
JobStatus Last(std::string text, bool succeeded) {
    JobStatus status;
    status.job = 7;
    status.kind = JobStatus::Kind::Last;
    status.text = std::move(text);
    status.percent = succeeded ? 100 : -1;
    return status;
}

// The cause is expected to reach the end only when the status that told it is the last one before
// a failed last word and its text differs from that word. Any later text or progress clears it.
// Shown() then appends the cause after a space, for example "Download failed. The server answered
// with HTTP status 404".
TEST(JobProgress, TheLastWordCarriesTheCauseToldBeforeIt) {
    const Clock::time_point t0 = Clock::now();
    struct Case {
        const char* name;
        std::vector<JobStatus> before;  // what the job said before its last word
        JobStatus last;
        JobCause cause;  // what the end carries
        std::string shown;
    };
    const Case cases[] = {
        {"a failure told right before",
         {Text("Analyse the video page, please wait.."),
          Text("Couldn't connect to server", CauseKind::Connection)},
         Last("Cannot download the video at this time, please try later.", false),
         {CauseKind::Connection, "Couldn't connect to server"},
         "Cannot download the video at this time, please try later. Couldn't connect to server"},
        {"an HTTP status",
         {Text("The server answered with HTTP status 404", CauseKind::Server)},
         Last("Download failed.", false),
         {CauseKind::Server, "The server answered with HTTP status 404"},
         "Download failed. The server answered with HTTP status 404"},
        {"the job went on past the failure",
         {Text("The connection closed before the whole stream arrived", CauseKind::Connection),
          Text("Analysis completed successfully. Now start downloading..")},
         Last("Download failed.", false),
         {},
         "Download failed."},
        {"a download went on after a retry",
         {Text("Retrying in 1 s", CauseKind::Connection), Progress(10, 100, t0)},
         Last("Download canceled by user.", false),
         {},
         "Download canceled by user."},
        {"the last word repeats the cause",
         {Text("Converting failed", CauseKind::Conversion)},
         Last("Converting failed", false),
         {},
         "Converting failed"},
        {"a success says no cause",
         {Text("No space left on device", CauseKind::Disk)},
         Last("Job completed successfully.", true),
         {},
         "Job completed successfully."},
        {"a text that tells of no failure is no cause",
         {Text("Converting...")},
         Last("Download failed.", false),
         {},
         "Download failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobProgress progress;
        // Each status is copied because Apply writes into its argument, as the filled transfer
        // field in the next test shows.
        for (JobStatus status : c.before) progress.Apply(status, t0);
        // A mutable copy of the last word, so Shown() reflects what Apply wrote into it.
        JobStatus last = c.last;
        progress.Apply(last, t0);
        EXPECT_EQ(progress.EndCause(), c.cause);
        EXPECT_EQ(last.Shown(), c.shown);
        EXPECT_EQ(progress.Text(), c.shown);
        EXPECT_TRUE(progress.HasLastWord());
    }
}

// Speed comes from bytes over elapsed time between progress statuses. From 1000 bytes at 0 ms to
// 3000 bytes at 2000 ms gives 2000 bytes over 2 s, or 1000 per second. With 1000 bytes left at
// that rate, 1 second remains.
TEST(JobProgress, FiguresLastAsLongAsTheDownload) {
    const Clock::time_point t0 = Clock::now();
    const auto at = [t0](int ms) { return t0 + std::chrono::milliseconds(ms); };
    JobProgress progress;
    // Before any progress there are no figures at all.
    EXPECT_FALSE(progress.Transfer(at(0)));

    JobStatus first = Progress(1000, 4000, at(0));
    progress.Apply(first, at(0));
    ASSERT_TRUE(first.transfer);
    EXPECT_EQ(first.transfer->size, 4000u);
    EXPECT_EQ(first.transfer->received, 1000u);
    JobStatus second = Progress(3000, 4000, at(2000));
    progress.Apply(second, at(2000));
    ASSERT_TRUE(second.transfer);
    ASSERT_TRUE(second.transfer->bytesPerSecond);
    EXPECT_DOUBLE_EQ(*second.transfer->bytesPerSecond, 1000.0);
    EXPECT_EQ(second.transfer->secondsLeft, 1);
    EXPECT_EQ(progress.Percent(), 75);

    // No byte for a while: the speed falls with the clock, without any status.
    const auto stalled = progress.Transfer(at(9000));
    ASSERT_TRUE(stalled && stalled->bytesPerSecond);
    EXPECT_DOUBLE_EQ(*stalled->bytesPerSecond, 0.0);

    // Past the download the size stays known, the figures go.
    JobStatus done = Text("Download completed, Converting audio.. Please wait for a few minutes.");
    // A plain text after the download drops the live figures but keeps the known size and the last
    // percent.
    progress.Apply(done, at(9000));
    EXPECT_FALSE(progress.Transfer(at(9000)));
    EXPECT_EQ(progress.Size(), 4000u);
    EXPECT_EQ(progress.Percent(), 75);  // a text leaves the figure as it was

    // A successful last word is expected to set the percent to 100.
    JobStatus last = Last("Job completed successfully.", true);
    progress.Apply(last, at(9000));
    EXPECT_FALSE(progress.Transfer(at(9000)));
    EXPECT_EQ(progress.Percent(), 100);
}

// A download that resumed a large part and goes on slowly: its speed counts only what arrives,
// and it reads as stalled once nothing has come for the stall's span, until bytes come again.
TEST(JobProgress, ResumedSpeedAndStalls) {
    // A fixed epoch start keeps every instant in this test exact.
    const Clock::time_point t0{};
    JobProgress progress;
    // Three million bytes arrive in the first status. Speed must count only the 1500 bytes per
    // second that follow, or it would read far higher.
    JobStatus first = Progress(3000000, 4000000, t0);  // the part an earlier run left, and a chunk
    progress.Apply(first, t0);
    for (int second = 1; second <= 4; ++second) {
        JobStatus next = Progress(3000000 + static_cast<std::uint64_t>(second) * 1500, 4000000,
                                  t0 + std::chrono::seconds(second));
        progress.Apply(next, t0 + std::chrono::seconds(second));
    }
    ASSERT_TRUE(progress.Transfer(t0 + std::chrono::seconds(4))->bytesPerSecond);
    EXPECT_NEAR(*progress.Transfer(t0 + std::chrono::seconds(4))->bytesPerSecond, 1500.0, 1.0);
    struct Case {
        int millisecondsAfterLastByte;
        std::optional<std::int64_t> stalled;
    };
    // A stall reads nothing until 5000 ms without a byte, then whole seconds rounded down, so
    // 12400 ms gives 12.
    const Case cases[] = {{0, std::nullopt}, {1000, std::nullopt}, {4999, std::nullopt},
                          {5000, 5},         {12400, 12},          {600000, 600}};
    for (const Case& c : cases) {
        const auto at =
            t0 + std::chrono::seconds(4) + std::chrono::milliseconds(c.millisecondsAfterLastByte);
        EXPECT_EQ(progress.Transfer(at)->stalledSeconds, c.stalled) << c.millisecondsAfterLastByte;
    }
    // A progress that repeats the count brings no byte; a new byte ends the stall.
    JobStatus same = Progress(3006000, 4000000, t0 + std::chrono::seconds(10));
    progress.Apply(same, t0 + std::chrono::seconds(10));
    EXPECT_EQ(progress.Transfer(t0 + std::chrono::seconds(10))->stalledSeconds, 6);
    // 1000 new bytes end the stall, so stalledSeconds is empty again.
    JobStatus more = Progress(3007000, 4000000, t0 + std::chrono::seconds(11));
    progress.Apply(more, t0 + std::chrono::seconds(11));
    EXPECT_EQ(progress.Transfer(t0 + std::chrono::seconds(11))->stalledSeconds, std::nullopt);
}

// Length zero means unknown: the size is reported as 0, both percents are -1, and no seconds-left
// estimate is given.
TEST(JobProgress, AStreamOfUnknownLengthHasNoPercentage) {
    const Clock::time_point t0 = Clock::now();
    JobProgress progress;
    JobStatus status = Progress(5000, 0, t0);
    progress.Apply(status, t0);
    ASSERT_TRUE(status.transfer);
    EXPECT_EQ(status.transfer->size, 0u);
    EXPECT_EQ(status.percent, -1);
    EXPECT_EQ(progress.Percent(), -1);
    EXPECT_FALSE(status.transfer->secondsLeft);
}

}  // namespace
