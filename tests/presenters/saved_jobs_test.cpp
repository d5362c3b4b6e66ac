// The close question's words and the download list kept between runs: its rows, its text, and
// its file in a real temporary folder.
#include "presenters/saved_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "presenters/grid_model.h"
#include "presenters/job_session.h"
#include "presenters/window_close.h"
#include "tests/support/temp_folder.h"

namespace {

// A JobControl where every call does nothing and every bool call returns false, so GridModel can
// be built and driven without any real job behind it.
struct NoJobs final : JobControl {
    bool Stop(JobId) override { return false; }
    bool CancelWaiting(JobId) override { return false; }
    void DownloadAgain(const std::string&, int, int) override {}
    void AddLinks(const std::string&) override {}
};

// Nothing ever runs on it: no job starts in these tests.
struct IdleThread final : WindowThread {
    bool Post(std::function<void()>) override { return false; }
    bool Call(std::function<void()>) override { return false; }
};

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of this statement, so the bytes are on disk before the
// next read. Binary mode keeps the foreign text byte for byte, which the comparison against the
// .bad file needs.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sorting makes the result independent of directory iteration order, which is unspecified, so it
// can be compared with a fixed vector.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CloseQuestion, GivesTheNumbers) {
    const struct {
        int running, waiting;
        std::string text;
    } cases[] = {
        {0, 0, ""},
        {1, 0, "1 download is running. Stop it and exit?"},
        {3, 0, "3 downloads are running. Stop them and exit?"},
        {0, 2, "2 downloads are waiting. Stop them and exit?"},
        {3, 2, "3 downloads are running and 2 are waiting. Stop them and exit?"},
        {1, 1, "1 download is running and 1 is waiting. Stop them and exit?"},
    };
    // Every non-empty question ends with this sentence. The 0 running, 0 waiting case expects an
    // empty string with no sentence at all.
    const std::string kept =
        " What was downloaded is kept, and the list comes back at the next start.";
    for (const auto& c : cases) {
        // Labels each failure with its pair, since all six cases run in one loop.
        SCOPED_TRACE(std::to_string(c.running) + " running, " + std::to_string(c.waiting) +
                     " waiting");
        EXPECT_EQ(CloseQuestionText(c.running, c.waiting), c.text.empty() ? "" : c.text + kept);
    }
}

// Every kind of row the grid holds at a close, and what is kept of it.
TEST(JobsToKeep, KeepsEachRowAsItsStateAsks) {
    NoJobs control;
    GridModel grid(control);
    // The two numbers after the link reappear unchanged in the saved entry's third and fourth
    // fields.
    grid.AddLink(1, "http://127.0.0.1/watch?v=wait", 1, 2,
                 true);  // waiting, then dropped by the close
    // Although the grid drops job 1 here, it is still saved as Waiting. That comes from the {1}
    // passed to JobsToKeep below, with its link doubling as its title.
    grid.CancelWaiting(1);
    grid.AddLink(2, "http://127.0.0.1/watch?v=run", 0, 0,
                 false);  // was running, stopped by the close
    // The expected list has one entry for job 2, carrying this title, so the job takes over the
    // row its link made rather than adding one.
    grid.AddJob(2, "Running Song.mp3", JobRequest{"http://127.0.0.1/watch?v=run", 0, 0});
    grid.AddJob(3, "Done.mp4", JobRequest{"http://127.0.0.1/watch?v=done", 1, 4});
    // The path given at a finished end becomes the saved entry's last field.
    grid.End(JobFinish{0, 3, true, {"/music/Done.mp4"}});
    grid.AddJob(4, "Still at work.mp4",
                JobRequest{"http://127.0.0.1/watch?v=box", 1, 0});  // outlasted the close
    grid.AddJob(5, "Broken.mp3", JobRequest{"http://127.0.0.1/watch?v=gone", 0, 1});
    JobStatus failed;
    failed.job = 5;
    failed.text = "Download failed. The server answered with HTTP status 404";
    // The status text set before the failed end is kept as the saved entry's status text.
    grid.ApplyStatus(failed);
    grid.End(JobFinish{0, 5, false, {}});
    // Taken before the close stops job 2, so job 2's failed end below is not in the set. Job 2 is
    // then saved as Unfinished, while job 5 is saved as Failed.
    const std::set<JobId> failedAtClose = FailedJobs(grid);
    // The close stops job 2; how its row ends then does not make it a failed one.
    JobStatus stopped;
    stopped.job = 2;
    stopped.text = "Download canceled by user.";
    // The 40 carries into the saved entry's percent field; the status text also survives the
    // failed end.
    stopped.percent = 40;
    grid.ApplyStatus(stopped);
    grid.End(JobFinish{0, 2, false, {}});

    const std::vector<SavedJob> kept = JobsToKeep(grid, {1}, failedAtClose);
    using S = SavedJob::State;
    const std::vector<SavedJob> expected = {
        {S::Waiting,
         "http://127.0.0.1/watch?v=wait",
         1,
         2,
         "http://127.0.0.1/watch?v=wait",
         "",
         0,
         {},
         ""},
        {S::Unfinished,
         "http://127.0.0.1/watch?v=run",
         0,
         0,
         "Running Song.mp3",
         "Download canceled by user.",
         40,
         {},
         ""},
        {S::Finished,
         "http://127.0.0.1/watch?v=done",
         1,
         4,
         "Done.mp4",
         "",
         0,
         {},
         "/music/Done.mp4"},
        {S::Unfinished, "http://127.0.0.1/watch?v=box", 1, 0, "Still at work.mp4", "", 0, {}, ""},
        {S::Failed,
         "http://127.0.0.1/watch?v=gone",
         0,
         1,
         "Broken.mp3",
         "Download failed. The server answered with HTTP status 404",
         0,
         {},
         ""},
    };
    // The comparison includes order: entries follow the order in which the rows were added.
    EXPECT_EQ(kept, expected);
}

// The title holds a tab, backslash, newline and carriage return. Since fields are tab-separated
// and rows end at a newline, these must be escaped to survive. The entries also cover a negative
// number, a size beyond 32 bits, and size 0 next to no size, which must stay distinct.
TEST(JobList, TextGoesBothWays) {
    using S = SavedJob::State;
    const std::vector<SavedJob> jobs = {
        {S::Waiting,
         "http://127.0.0.1/watch?v=a&b=1",
         0,
         0,
         "http://127.0.0.1/watch?v=a&b=1",
         "",
         0,
         {},
         ""},
        {S::Unfinished, "http://127.0.0.1/w", -1, 3, "Tab\there\\back\nline\rend", "Downloading..",
         55, 1234567890123ull, ""},
        {S::Finished, "http://127.0.0.1/x", 1, 6, "日本語のタイトル - عربي", "", 100, 0,
         "/home/u/Videos/日本語.mp4"},
        {S::Failed, "http://127.0.0.1/y", 0, 1, "Y.mp3", "Download failed.", 0, {}, ""},
    };
    EXPECT_EQ(DecodeJobList(EncodeJobList(jobs)), jobs);
    // An empty list round-trips to an empty list, not to no list.
    EXPECT_EQ(DecodeJobList(EncodeJobList({})), std::vector<SavedJob>{});
}

TEST(JobList, AnythingElseIsNoList) {
    const std::string header = "Melodrift download list 1\n";
    // Nine tab-separated fields; the fifth is the size, as the "12x" case below shows.
    const std::string good = "finished\t1\t0\t100\t-\thttp://127.0.0.1/x\tT\t\t/f\n";
    // Proves the good row decodes, so each case below fails only for the one change its name
    // gives.
    ASSERT_TRUE(DecodeJobList(header + good));
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"a settings file", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n"},
        {"a later format", "Melodrift download list 2\n" + good},
        {"cut short in a row", header + good.substr(0, good.size() - 4)},
        {"a field missing", header + "finished\t1\t0\t100\t-\thttp://127.0.0.1/x\tT\t\n"},
        {"a field too many",
         header + "finished\t1\t0\t100\t-\thttp://127.0.0.1/x\tT\t\t/f\textra\n"},
        {"an unknown state", header + "running\t1\t0\t100\t-\thttp://127.0.0.1/x\tT\t\t/f\n"},
        {"a kind out of range", header + "finished\t7\t0\t100\t-\thttp://127.0.0.1/x\tT\t\t/f\n"},
        {"a percentage out of range",
         header + "finished\t1\t0\t101\t-\thttp://127.0.0.1/x\tT\t\t/f\n"},
        {"a size that is no number",
         header + "finished\t1\t0\t100\t12x\thttp://127.0.0.1/x\tT\t\t/f\n"},
        {"a broken escape", header + "finished\t1\t0\t100\t-\thttp://127.0.0.1/x\tT\\q\t\t/f\n"},
        {"a waiting link without address", header + "waiting\t1\t0\t0\t-\t\t\t\t\n"},
    };
    // Each case must yield no list at all, not the rows that did parse.
    for (const auto& c : cases) EXPECT_FALSE(DecodeJobList(c.text)) << c.name;
}

// The file is replaced whole and leaves nothing beside it; a bad file is kept aside, said so,
// and the next save destroys nothing.
TEST(JobList, FileIsReplacedWholeAndABadOneIsKept) {
    testsupport::TempFolder temp;
    // The "settings" folder does not exist until the first save, which must create it.
    const std::filesystem::path file = temp.Path() / "settings" / "downloads.list";
    using S = SavedJob::State;
    const std::vector<SavedJob> first = {
        {S::Finished, "http://127.0.0.1/a", 1, 0, "A", "", 100, 10, "/a"}};
    const std::vector<SavedJob> second = {
        {S::Waiting, "http://127.0.0.1/b", 0, 0, "http://127.0.0.1/b", "", 0, {}, ""}};
    // An empty string means the save succeeded.
    EXPECT_EQ(SaveJobList(file.string(), first), "");
    EXPECT_EQ(SaveJobList(file.string(), second), "");
    // After two saves, nothing is left beside the list: no temporary or backup file.
    EXPECT_EQ(FilesIn(file.parent_path()), std::vector<std::string>{"downloads.list"});
    LoadedJobs loaded = LoadJobList(file.string());
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.jobs, second);

    // A missing file is not a problem; it simply gives an empty list.
    EXPECT_EQ(LoadJobList((temp.Path() / "none.list").string()).problem, "");

    const std::string foreign =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brackenfold]\n\"SavedDir\"=\"/x\"\n";
    Write(file, foreign);
    loaded = LoadJobList(file.string());
    EXPECT_TRUE(loaded.jobs.empty());
    // The message gives both the reason and the name of the file the bad bytes were moved to.
    EXPECT_NE(loaded.problem.find("is not a download list"), std::string::npos) << loaded.problem;
    EXPECT_NE(loaded.problem.find("downloads.list.bad"), std::string::npos) << loaded.problem;
    EXPECT_EQ(Read(file.string() + ".bad"), foreign);
    EXPECT_EQ(SaveJobList(file.string(), first), "");
    // Saving after a bad load leaves the .bad file untouched, so the foreign content is never
    // destroyed.
    EXPECT_EQ(Read(file.string() + ".bad"), foreign);
    EXPECT_EQ(LoadJobList(file.string()).jobs, first);

    // A folder where the list's file should be: said, and nothing else touched.
    const std::filesystem::path blocked = temp.Path() / "blocked.list";
    std::filesystem::create_directories(blocked / "inside");
    // A folder at the list's path makes the save report a problem. The lines after it check that
    // the folder's content stays and no stray file appears.
    EXPECT_NE(SaveJobList(blocked.string(), first), "");
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_EQ(FilesIn(temp.Path()), (std::vector<std::string>{"blocked.list", "settings"}));
}

// Ended rows come back ended, as they were, with "Download again" where it applied; a failed
// row still reads as failed and, as before the restart, outlasts "Remove finished rows".
TEST(JobList, EndedRowsComeBackAsTheyWere) {
    NoJobs control;
    GridModel grid(control);
    using S = SavedJob::State;
    const std::vector<SavedJob> jobs = {
        {S::Unfinished, "http://127.0.0.1/run", 0, 2, "Song.mp3", "Download canceled by user.", 40,
         5000, ""},
        {S::Finished, "http://127.0.0.1/done", 1, 4, "Done.mp4", "", 100, 9000,
         "/no/such/Done.mp4"},
        {S::Failed,
         "http://127.0.0.1/gone",
         0,
         1,
         "Broken.mp3",
         "Download failed. The server answered with HTTP status 404",
         0,
         {},
         ""},
    };
    // The idle thread means no work posted by the session ever runs, so only the restored rows are
    // examined.
    JobSession session(std::make_shared<IdleThread>(), nullptr);
    RestoreJobs(jobs, grid, session);
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_TRUE(grid.Row(0).ended);
    EXPECT_EQ(grid.Row(0).state, RowState::Stopped);
    EXPECT_EQ(grid.Row(1).state, RowState::Finished);
    EXPECT_EQ(grid.Row(2).state, RowState::Failed);
    // Stopped and failed rows can be downloaded again; a finished one cannot.
    EXPECT_TRUE(grid.CanDownloadAgain(0));
    EXPECT_FALSE(grid.CanDownloadAgain(1));
    EXPECT_TRUE(grid.CanDownloadAgain(2));
    // Restored rows get distinct job ids, and RowOf maps an id back to its row.
    EXPECT_NE(grid.Row(0).job, grid.Row(1).job);
    EXPECT_EQ(grid.RowOf(grid.Row(1).job), 1);
    EXPECT_TRUE(grid.CanRemoveFinished());
    // With no waiting jobs, saving the restored grid gives back the same list. The Stopped row is
    // saved as Unfinished again, and the sizes 5000 and 9000 are kept.
    EXPECT_EQ(JobsToKeep(grid, {}, FailedJobs(grid)), jobs);
    // Removing finished rows takes the stopped and finished ones and leaves only the failed row.
    grid.RemoveFinished();
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Row(0).url, "http://127.0.0.1/gone");
}

}  // namespace
