#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jobs/download_job.h"
#include "jobs/job_status.h"
#include "presenters/grid_columns.h"
#include "presenters/job_control.h"

// Hears of the grid's rows changing, on the front end's thread. Inserting and removing come in
// pairs around the change, as item views want them.
struct GridListener {
    virtual void OnRowInserting(int /*row*/) {}
    virtual void OnRowInserted(int /*row*/) {}
    virtual void OnRowRemoving(int /*row*/) {}
    virtual void OnRowRemoved(int /*row*/) {}
    virtual void OnRowChanged(int /*row*/) {}

protected:
    ~GridListener() = default;
};

// Which entries of a row's menu apply.
struct RowMenuState {
    bool stop = false;
    bool openFile = false;
    bool openFolder = false;
    bool copyAddress = false;
    bool downloadAgain = false;
    bool removeFinished = false;

    bool operator==(const RowMenuState&) const = default;
};

// The "Multiple Downloading" grid without its toolkit: one row per job, in the order the rows
// came, found by the job's identity (slots are reused, identities are not). A row takes its own
// job's words until the job has ended; from then on it changes only through its own actions.
// Row numbers run from 0 in the order shown; -1 names no row.
class GridModel final {
public:
    explicit GridModel(JobControl& control) : m_control(control) {}
    GridModel(const GridModel&) = delete;
    GridModel& operator=(const GridModel&) = delete;

    void AddListener(GridListener* listener);
    void RemoveListener(GridListener* listener);

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // row must lie in [0, RowCount()).
    const GridRow& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    // The row of a job, -1 when it has none.
    int RowOf(JobId job) const;
    // A cell's text as its column formats it; empty outside the grid.
    std::string Text(int row, int column) const;

    // --- What the engine tells. A word for a job without a row, or with an ended one, changes
    // nothing.

    // The job holds its slot and has its title: its row, or the title for the row of its link.
    // request: what it was asked to do, when known.
    void AddJob(JobId job, const std::string& title,
                const std::optional<JobRequest>& request = std::nullopt);
    // A job made for a link: the link stands for its title until it has one; one that waits for a
    // free place says "Waiting".
    void AddLink(JobId job, const std::string& link, int kind, int quality, bool waiting);
    // A status of the job: its text, its figure unless -1, and its download's figures (none: the
    // download is over or waits, and the time left goes; the size stays).
    void ApplyStatus(const JobStatus& status);
    // The job has ended: the row keeps what it shows and learns how it ended and what the job
    // left (keptPart: a failed or stopped download's part file). A row whose result is a file
    // takes that file's name as its title: a tune's is its audio file, not the video it came from.
    // Without how, a completed job counts as finished and any other as failed.
    void End(const JobFinish& finish, std::optional<JobEnd> how = std::nullopt,
             const std::string& keptPart = {});
    // A waiting job taken out of the queue without running: its row says so and ends.
    void CancelWaiting(JobId job);
    // An ended row of an earlier run, kept as it was; it takes a new identity.
    void Restore(GridRow row);
    // Rows whose download is under way: their speed and time left move on with time even when no
    // status comes (a stall). current: the job's figures now, empty once its download is over.
    bool Transferring() const { return m_transferring > 0; }
    void RefreshTransfers(const std::function<std::optional<TransferFigures>(JobId)>& current);

    // --- The user's actions on rows.

    // "Stop": a waiting job leaves the queue and its row says so; a running one is asked to stop
    // and reports the stop itself. An ended row reaches no job.
    void Stop(int row);
    // "Delete": as Stop, and the row goes at once; the job's later words find no row.
    void Delete(int row);
    // "Download again": a new job with the row's address, kind and quality.
    void DownloadAgain(int row);
    // "Remove finished rows": finished and stopped rows go; failed rows stay until they are
    // deleted one by one (they are what is left to do), and running and waiting jobs keep theirs.
    void RemoveFinished();
    // "Add links".
    void AddLinks(const std::string& text) { m_control.AddLinks(text); }

    // --- Which actions apply (row -1: below the rows).

    // A running or waiting job's row.
    bool CanStop(int row) const { return Valid(row) && !Row(row).ended; }
    // Only an ended row whose job left a file that is still there.
    bool CanOpenFile(int row) const;
    // An ended row whose job left a file or a part in a folder that is still there.
    bool CanOpenFolder(int row) const;
    bool CanCopyAddress(int row) const;
    // A job that ended without finishing (failed, stopped, its conversion failed) whose request
    // is known.
    bool CanDownloadAgain(int row) const;
    bool CanRemoveFinished() const { return m_removable > 0; }
    RowMenuState Menu(int row) const;
    // The file to open and its folder, when they apply.
    std::optional<std::string> FileToOpen(int row) const;
    std::optional<std::string> FolderToOpen(int row) const;
    // The address to copy, when there is one.
    std::optional<std::string> AddressToCopy(int row) const;

private:
    bool Valid(int row) const { return row >= 0 && row < RowCount(); }
    GridRow* Find(JobId job);
    // The job's row while it runs, made with the title when it has none; nullptr for an ended row
    // and for no job.
    GridRow* OpenRow(JobId job, const std::string& title);
    int Append(GridRow row);
    void RemoveRow(int row);
    void Reindex(int from);
    void SetTransfer(GridRow& row, const std::optional<TransferFigures>& transfer);
    void MarkEnded(GridRow& row, const JobFinish& finish, RowState state);
    void Changed(int row);

    JobControl& m_control;
    std::vector<GridRow> m_rows;
    std::unordered_map<JobId, int> m_rowOfJob;
    std::vector<GridListener*> m_listeners;
    int m_transferring = 0;  // rows with a download under way
    int m_removable = 0;     // rows "Remove finished rows" takes
};
