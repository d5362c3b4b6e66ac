#include "presenters/grid_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The engine as the grid's actions reach it: which jobs wait, and what was asked of it.
struct RecordingControl final : JobControl {
    std::set<JobId> waiting;
    std::vector<std::string> calls;

    bool Stop(JobId job) override {
        calls.push_back("stop " + std::to_string(job));
        return true;
    }
    bool CancelWaiting(JobId job) override {
        calls.push_back("cancel " + std::to_string(job));
        return waiting.erase(job) == 1;
    }
    void DownloadAgain(const std::string& url, int kind, int quality) override {
        calls.push_back("again " + url + " " + std::to_string(kind) + " " +
                        std::to_string(quality));
    }
    void AddLinks(const std::string& text) override { calls.push_back("links " + text); }
};

// What a view hears, each entry with the row count the view sees at that moment.
struct RecordingListener final : GridListener {
    const GridModel* grid = nullptr;
    std::vector<std::string> heard;

    void Note(const char* what, int row) {
        heard.push_back(std::string(what) + " " + std::to_string(row) + " of " +
                        std::to_string(grid->RowCount()));
    }
    void OnRowInserting(int row) override { Note("inserting", row); }
    void OnRowInserted(int row) override { Note("inserted", row); }
    void OnRowRemoving(int row) override { Note("removing", row); }
    void OnRowRemoved(int row) override { Note("removed", row); }
    void OnRowChanged(int row) override { Note("changed", row); }
};

JobStatus Status(JobId job, std::string text, int percent = -1,
                 std::optional<TransferFigures> transfer = {}) {
    JobStatus status;
    status.job = job;
    status.text = std::move(text);
    status.percent = percent;
    status.transfer = transfer;
    status.kind = transfer ? JobStatus::Kind::Progress : JobStatus::Kind::Text;
    return status;
}

JobFinish Finish(JobId job, bool completed, std::vector<std::string> files = {}) {
    return JobFinish{0, job, completed, std::move(files)};
}

class GridModelTest : public ::testing::Test {
protected:
    RecordingControl control;
    GridModel grid{control};

    // The texts of every column of a row, joined.
    std::string Shown(JobId job) const {
        std::string shown;
        for (int column = 0; column < static_cast<int>(GridColumns().size()); ++column)
            shown += (column ? " | " : "") + grid.Text(grid.RowOf(job), column);
        return shown;
    }
    std::vector<JobId> Jobs() const {
        std::vector<JobId> jobs;
        for (int row = 0; row < grid.RowCount(); ++row) jobs.push_back(grid.Row(row).job);
        return jobs;
    }
};

// What a row shows after the words of its job, in order; a word for another job or after the
// end changes nothing.
TEST_F(GridModelTest, StatusesReachOnlyTheirOwnRunningRow) {
    const TransferFigures known{4194304, 9000, 831795.2, 5, std::nullopt};
    const TransferFigures unsized{0, 9000, 831795.2, std::nullopt, std::nullopt};
    struct Step {
        std::function<void(GridModel&)> event;
        const char* shown;  // row of job 7 afterwards
        bool busy = false;
    };
    JobStatus failed = Status(7, "Download failed.");
    failed.kind = JobStatus::Kind::Last;
    failed.cause = "Couldn't connect to server";
    const std::vector<Step> steps = {
        {[](GridModel& g) { g.AddJob(7, "Evening Tone.mp4"); }, "Evening Tone.mp4 |  | 0% |  | "},
        {[](GridModel& g) { g.ApplyStatus(Status(7, "Analysing..")); },
         "Evening Tone.mp4 | Analysing.. | 0% |  | "},
        {[&](GridModel& g) { g.ApplyStatus(Status(7, "Downloading..", 30, known)); },
         "Evening Tone.mp4 | Downloading.. | 30% | 4.0 MB | 0:05 (812.3 KB/s)"},
        {[](GridModel& g) { g.ApplyStatus(Status(8, "nobody's", 90)); },
         "Evening Tone.mp4 | Downloading.. | 30% | 4.0 MB | 0:05 (812.3 KB/s)"},
        {[&](GridModel& g) { g.ApplyStatus(Status(7, "Downloading..", -1, unsized)); },
         "Evening Tone.mp4 | Downloading.. |  | -- | -- (812.3 KB/s)", true},
        {[](GridModel& g) { g.ApplyStatus(Status(7, "Converting...")); },
         "Evening Tone.mp4 | Converting... | 30% | -- | "},
        {[&](GridModel& g) { g.ApplyStatus(failed); },
         "Evening Tone.mp4 | Download failed. Couldn't connect to server | 30% | -- | "},
        // Ended: its mark for its figure, and the bytes it got for a length it never learned.
        {[](GridModel& g) { g.End(Finish(7, false)); },
         "Evening Tone.mp4 | Download failed. Couldn't connect to server | \u2716 Failed | 8.8 KB "
         "| "},
        {[&](GridModel& g) { g.ApplyStatus(Status(7, "too late", 90, known)); },
         "Evening Tone.mp4 | Download failed. Couldn't connect to server | \u2716 Failed | 8.8 KB "
         "| "},
        {[](GridModel& g) { g.AddJob(7, "Renamed.mp4"); },
         "Evening Tone.mp4 | Download failed. Couldn't connect to server | \u2716 Failed | 8.8 KB "
         "| "},
    };
    for (std::size_t n = 0; n < steps.size(); ++n) {
        steps[n].event(grid);
        EXPECT_EQ(Shown(7), steps[n].shown) << "step " << n;
        EXPECT_EQ(grid.Row(0).Busy(), steps[n].busy) << "step " << n;
    }
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.RowOf(8), -1);
}

// A link's row comes before its job has a title, and keeps what the link asked for.
TEST_F(GridModelTest, LinkRowsTakeTheirTitleLater) {
    grid.AddLink(3, "https://v.test/watch?v=a", 1, 2, false);
    grid.AddLink(4, "https://v.test/watch?v=b", 5, 0, true);  // an unknown kind counts as audio
    EXPECT_EQ(Shown(3), "https://v.test/watch?v=a |  | 0% |  | ");
    EXPECT_EQ(Shown(4), "https://v.test/watch?v=b | Waiting | 0% |  | ");
    grid.AddJob(4, "Brisk.mp4", JobRequest{"https://v.test/watch?v=b", 0, 0});
    EXPECT_EQ(Shown(4), "Brisk.mp4 | Waiting | 0% |  | ");
    EXPECT_EQ(Jobs(), (std::vector<JobId>{3, 4}));
    const GridRow& linked = grid.Row(grid.RowOf(3));
    EXPECT_EQ(linked.url, "https://v.test/watch?v=a");
    EXPECT_EQ(linked.kind, 1);
    EXPECT_EQ(linked.quality, 2);
    EXPECT_EQ(grid.Row(grid.RowOf(4)).kind, 0);
    // A job whose title came first keeps it.
    grid.AddJob(9, "Titled.mp4");
    grid.AddLink(9, "https://v.test/watch?v=c", 0, 1, false);
    EXPECT_EQ(Shown(9), "Titled.mp4 |  | 0% |  | ");
    EXPECT_EQ(grid.Row(grid.RowOf(9)).url, "https://v.test/watch?v=c");
    // A job with no identity has no row.
    grid.AddJob(0, "Nobody.mp4");
    grid.AddLink(0, "https://v.test/watch?v=d", 0, 1, true);
    EXPECT_EQ(grid.RowCount(), 3);
}

// How a job ended decides what its row offers. Each case is one row beside a running one.
TEST_F(GridModelTest, MenuFollowsHowTheJobEnded) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "grid-menu";
    std::filesystem::create_directories(folder);
    const std::string kept = (folder / "Kept.mp3").string();
    std::ofstream(kept) << "sound";
    const std::string gone = (folder / "Gone.mp3").string();
    struct Case {
        const char* name;
        std::function<void(GridModel&)> make;  // makes the row of job 1
        RowMenuState row;
    };
    const JobRequest asked{"https://v.test/watch?v=a", 0, 1};
    const std::string part = (folder / "Part.mp4.part").string();
    const Case cases[] = {
        {"running",
         [&](GridModel& g) { g.AddJob(1, "A.mp4", asked); },
         {true, false, false, true, false, false}},
        {"running, request unknown", [](GridModel& g) { g.AddJob(1, "A.mp4"); }, {true}},
        {"waiting link",
         [](GridModel& g) { g.AddLink(1, "https://v.test/watch?v=a", 0, 1, true); },
         {true, false, false, true, false, false}},
        {"completed, file there",
         [&](GridModel& g) { g.AddJob(1, "A.mp4", asked), g.End(Finish(1, true, {kept})); },
         {false, true, true, true, false, true}},
        {"completed, file since removed, folder there",
         [&](GridModel& g) { g.AddJob(1, "A.mp4", asked), g.End(Finish(1, true, {gone})); },
         {false, false, true, true, false, true}},
        {"conversion failed, video kept",
         [&](GridModel& g) {
             g.AddJob(1, "A.mp4", asked), g.End(Finish(1, false, {kept}), JobEnd::ConversionFailed);
         },
         {false, true, true, true, true, false}},
        {"failed, part kept",
         [&](GridModel& g) {
             g.AddJob(1, "A.mp4", asked), g.End(Finish(1, false), JobEnd::Failed, part);
         },
         {false, false, true, true, true, false}},
        {"failed, nothing left",
         [&](GridModel& g) { g.AddJob(1, "A.mp4", asked), g.End(Finish(1, false)); },
         {false, false, false, true, true, false}},
        {"stopped, part kept",
         [&](GridModel& g) {
             g.AddJob(1, "A.mp4", asked), g.End(Finish(1, false), JobEnd::Canceled, part);
         },
         {false, false, true, true, true, true}},
        {"failed, folder since removed",
         [&](GridModel& g) {
             g.AddJob(1, "A.mp4", asked),
                 g.End(Finish(1, false), JobEnd::Failed, "/nonexistent-folder/x.part");
         },
         {false, false, false, true, true, false}},
        {"failed, request unknown",
         [](GridModel& g) { g.AddJob(1, "A.mp4"), g.End(Finish(1, false)); },
         {false, false, false, false, false, false}},
        {"waiting link dropped",
         [](GridModel& g) {
             g.AddLink(1, "https://v.test/watch?v=a", 0, 1, true), g.CancelWaiting(1);
         },
         {false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        RecordingControl control;
        GridModel grid(control);
        c.make(grid);
        grid.AddJob(2, "Running.mp4", asked);
        EXPECT_EQ(grid.Menu(grid.RowOf(1)), c.row) << c.name;
        // Below the rows only "Remove finished rows" can apply, and only with an ended row.
        EXPECT_EQ(grid.Menu(-1),
                  (RowMenuState{false, false, false, false, false, c.row.removeFinished}))
            << c.name;
        EXPECT_EQ(grid.FolderToOpen(grid.RowOf(1)).has_value(), c.row.openFolder) << c.name;
        EXPECT_EQ(grid.Menu(grid.RowCount()), grid.Menu(-1)) << c.name;
        EXPECT_EQ(grid.FileToOpen(grid.RowOf(1)).has_value(), c.row.openFile) << c.name;
        EXPECT_EQ(grid.AddressToCopy(grid.RowOf(1)).has_value(), c.row.copyAddress) << c.name;
    }
    RecordingControl control;
    GridModel grid(control);
    grid.AddJob(1, "A.mp4", asked);
    grid.End(Finish(1, true, {kept}));
    EXPECT_EQ(grid.FileToOpen(0), kept);
    EXPECT_EQ(grid.FolderToOpen(0), folder.string());
    // A tune's row shows its audio file's name, not the video's it was made from.
    EXPECT_EQ(grid.Row(0).title, "Kept.mp3");
    EXPECT_EQ(grid.AddressToCopy(0), asked.url);
    std::filesystem::remove_all(folder);
}

// Stop and Delete on a row, by the state of its job: what the engine is asked, and what becomes
// of the row.
TEST_F(GridModelTest, StopAndDeleteChooseByTheJobsState) {
    struct Case {
        const char* name;
        bool remove;  // Delete, else Stop
        const char* state;
        std::vector<std::string> calls;
        const char* row;  // the row afterwards: its status and whether it ended; "gone"
    };
    const Case cases[] = {
        {"stop running", false, "running", {"cancel 5", "stop 5"}, "Downloading.. running"},
        {"stop waiting", false, "waiting", {"cancel 5"}, "Download canceled by user. ended"},
        {"stop ended", false, "ended", {}, "Download failed. ended"},
        {"delete running", true, "running", {"cancel 5", "stop 5"}, "gone"},
        {"delete waiting", true, "waiting", {"cancel 5"}, "gone"},
        {"delete ended", true, "ended", {}, "gone"},
    };
    for (const Case& c : cases) {
        RecordingControl control;
        GridModel grid(control);
        grid.AddJob(4, "Before.mp4");
        const std::string state = c.state;
        if (state == "waiting") {
            grid.AddLink(5, "https://v.test/watch?v=b", 0, 1, true);
            control.waiting.insert(5);
        } else {
            grid.AddJob(5, "Chosen.mp4");
            grid.ApplyStatus(
                Status(5, state == "ended" ? "Download failed." : "Downloading..", 40));
            if (state == "ended") grid.End(Finish(5, false));
        }
        grid.AddJob(6, "After.mp4");
        if (c.remove)
            grid.Delete(1);
        else
            grid.Stop(1);
        EXPECT_EQ(control.calls, c.calls) << c.name;
        const int row = grid.RowOf(5);
        const std::string after =
            row < 0 ? "gone" : grid.Row(row).status + (grid.Row(row).ended ? " ended" : " running");
        EXPECT_EQ(after, c.row) << c.name;
        // The other rows stay and are still found by their jobs.
        EXPECT_EQ(grid.Row(grid.RowOf(6)).title, "After.mp4") << c.name;
        EXPECT_EQ(grid.RowOf(4), 0) << c.name;
        EXPECT_EQ(grid.RowCount(), c.remove ? 2 : 3) << c.name;
    }
    // No row chosen: nothing happens.
    grid.Stop(-1);
    grid.Delete(0);
    EXPECT_TRUE(control.calls.empty());
}

// Finished and stopped rows go; failed rows stay, as what is left to do, and the rest keep their
// order and are found by their jobs. The view hears each removal with the rows it can see.
TEST_F(GridModelTest, RemoveFinishedKeepsFailedRunningAndWaitingRows) {
    RecordingListener heard;
    heard.grid = &grid;
    for (JobId job = 1; job <= 6; ++job) grid.AddJob(job, "Job " + std::to_string(job) + ".mp4");
    grid.AddLink(7, "https://v.test/watch?v=w", 0, 1, true);
    grid.End(Finish(2, true), JobEnd::Completed);
    grid.End(Finish(3, false), JobEnd::Failed);
    grid.CancelWaiting(7);
    grid.AddLink(8, "https://v.test/watch?v=x", 0, 1, true);
    grid.End(Finish(6, false), JobEnd::Canceled);
    grid.End(Finish(4, false), JobEnd::ConversionFailed);
    grid.AddListener(&heard);
    EXPECT_TRUE(grid.CanRemoveFinished());
    grid.RemoveFinished();
    EXPECT_EQ(Jobs(), (std::vector<JobId>{1, 3, 4, 5, 8}));
    for (int row = 0; row < grid.RowCount(); ++row) EXPECT_EQ(grid.RowOf(grid.Row(row).job), row);
    for (const JobId gone : {2, 6, 7}) EXPECT_EQ(grid.RowOf(gone), -1);
    EXPECT_EQ(heard.heard,
              (std::vector<std::string>{"removing 6 of 8", "removed 6 of 7", "removing 5 of 7",
                                        "removed 5 of 6", "removing 1 of 6", "removed 1 of 5"}));
    EXPECT_FALSE(grid.CanRemoveFinished());
    // Later words of ended jobs change nothing; those of the rest still reach theirs.
    grid.ApplyStatus(Status(3, "late"));
    grid.ApplyStatus(Status(5, "on time", 50));
    EXPECT_EQ(grid.Row(1).status, "");
    EXPECT_EQ(grid.Row(3).status, "on time");
    EXPECT_EQ(grid.RowCount(), 5);
    grid.RemoveListener(&heard);
}

TEST_F(GridModelTest, RowsAreInsertedAtTheEndOnce) {
    RecordingListener heard;
    heard.grid = &grid;
    grid.AddListener(&heard);
    grid.AddListener(&heard);  // a listener hears once
    grid.AddLink(1, "https://v.test/watch?v=a", 0, 1, false);
    grid.AddJob(1, "A.mp4");
    grid.AddJob(2, "B.mp4");
    EXPECT_EQ(heard.heard,
              (std::vector<std::string>{"inserting 0 of 0", "inserted 0 of 1", "changed 0 of 1",
                                        "changed 0 of 1", "inserting 1 of 1", "inserted 1 of 2",
                                        "changed 1 of 2"}));
    grid.RemoveListener(&heard);
}

// "Download again" asks for the row's own address, kind and quality, and only for a job that
// ended without finishing.
TEST_F(GridModelTest, DownloadAgainOnlyForUnfinishedEnds) {
    grid.AddJob(1, "Done.mp3", JobRequest{"https://v.test/watch?v=done", 0, 1});
    grid.End(Finish(1, true));
    grid.AddJob(2, "Stopped.mp4", JobRequest{"https://v.test/watch?v=stop", 1, 3});
    grid.End(Finish(2, false));
    grid.AddJob(3, "Running.mp4", JobRequest{"https://v.test/watch?v=run", 0, 1});
    for (int row = -1; row <= 3; ++row) grid.DownloadAgain(row);
    EXPECT_EQ(control.calls, std::vector<std::string>{"again https://v.test/watch?v=stop 1 3"});
    grid.AddLinks("https://v.test/watch?v=1\nhttps://v.test/watch?v=2");
    EXPECT_EQ(control.calls.back(), "links https://v.test/watch?v=1\nhttps://v.test/watch?v=2");
}

// A download that sends no status (a stall) still moves on with the clock; one whose download is
// over stops being refreshed, and the rest are never asked about.
TEST_F(GridModelTest, TransfersMoveOnWithoutStatus) {
    const TransferFigures start{4194304, 9000, 831795.2, 5, std::nullopt};
    grid.AddJob(1, "Stalling.mp4");
    grid.AddJob(2, "Idle.mp4");
    grid.AddJob(3, "Other.mp4");
    EXPECT_FALSE(grid.Transferring());
    grid.ApplyStatus(Status(1, "Downloading..", 1, start));
    grid.ApplyStatus(Status(3, "Downloading..", 1, start));
    EXPECT_TRUE(grid.Transferring());
    std::vector<JobId> asked;
    std::optional<TransferFigures> now =
        TransferFigures{4194304, 9000, 0.0, std::nullopt, std::nullopt};
    const auto current = [&](JobId job) {
        asked.push_back(job);
        return job == 1 ? now : std::optional<TransferFigures>();
    };
    grid.RefreshTransfers(current);
    EXPECT_EQ(asked, (std::vector<JobId>{1, 3}));
    EXPECT_EQ(grid.Text(0, kColumnTimeLeft), "-- (0.0 KB/s)");
    EXPECT_EQ(grid.Text(2, kColumnTimeLeft), "");
    EXPECT_EQ(grid.Text(2, kColumnSize), "4.0 MB");
    EXPECT_TRUE(grid.Transferring());
    grid.End(Finish(1, false));
    EXPECT_FALSE(grid.Transferring());
    asked.clear();
    grid.RefreshTransfers(current);
    EXPECT_TRUE(asked.empty());
    // A removed row no longer counts.
    grid.ApplyStatus(Status(2, "Downloading..", 1, start));
    grid.Delete(1);
    EXPECT_FALSE(grid.Transferring());
}

}  // namespace
