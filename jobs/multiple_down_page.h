#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "jobs/job_status.h"

class JobQueue;
class QMenu;
class QTableWidget;
class QTimer;
namespace Ui {
class MultipleDownPage;
}

// The "Multiple Downloading" tab: one row per job with its title, latest status text,
// percentage, the stream's size and the time its download has left. A row belongs to one job
// for good: slots are reused, job identities are not. Once its job has ended a row changes only
// through its own buttons. It hears of jobs through its slots and knows no other page.
class MultipleDownPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumnVideo = 0;
    static constexpr int kColumnSpeed = 1;
    static constexpr int kColumnProgress = 2;
    static constexpr int kColumnSize = 3;
    static constexpr int kColumnTimeLeft = 4;

    explicit MultipleDownPage(QWidget* parent = nullptr);
    ~MultipleDownPage() override;

    // Sheet activation: makes the grid on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    // The queue that holds the jobs of "Waiting" rows, which Stop and Delete take out of it.
    void SetJobQueue(JobQueue* queue) { m_queue = queue; }

    // A job's row, asked for by the job while it holds its slot. A job started for a link has
    // its row already: it takes the title.
    void AddJobRow(const QString& text, JobId job);
    // A job started for a link: the link stands for the title until the job has one. One that
    // waits for a free place says "Waiting" until it starts.
    void AddLinkRow(const QString& link, JobId job, int kind, int quality, bool waiting);
    // A waiting job that will not run after all (the window closes): its row says so.
    void CancelWaitingRow(JobId job);
    // percentage -1 leaves the figure as it is. transfer: the figures of the job's download
    // under way, shown as its size and time left (a busy bar for an unknown length); a status
    // without them means the download is over or waiting, and the time left goes.
    void UpdateJobRow(const QString& text, int percentage, JobId job,
                      const std::optional<TransferFigures>& transfer = std::nullopt);
    void ShowJobStatus(const JobStatus& status);
    // The job has ended: its row keeps what it shows now and looks finished; it learns the
    // file the job left, if any.
    void EndJobRow(const JobFinish& finish);
    void EndJobRow(JobId job) { EndJobRow(JobFinish{-1, job}); }
    void OnStopRow();
    void OnDeleteRow();
    void OnOpenFolder();
    void OnAddLinks();

    // The page width at which the grid shows every column's usual text beside a title of
    // useful length, with room for a vertical scroll bar and none needed across.
    int GridWidthNeeded() const;

    QTableWidget* Grid() const { return m_grid; }
    Ui::MultipleDownPage& Form() { return *m_ui; }

    // The job a row belongs to, and the row of a job (-1: none).
    JobId RowJob(int row) const;
    int RowOfJob(JobId job) const;
    bool RowEnded(int row) const;

    // What a row knows of its job beyond its texts: what the job was asked to do (known for
    // the jobs of this run), and what it left when it ended.
    struct RowFacts {
        QString url;           // empty: unknown
        int kind = -1;
        int quality = -1;
        QString file;          // the result file under the name actually used; empty: none
        bool completed = false;
    };
    RowFacts Facts(int row) const;

    // The row's right-click menu: "Open file", "Open folder", "Copy address", "Download again",
    // "Remove finished rows", each enabled where it applies (row -1: below the rows).
    std::unique_ptr<QMenu> RowMenu(int row);
    void OpenRowFile(int row);
    void OpenRowFolder(int row);
    void CopyRowAddress(int row);
    void DownloadRowAgain(int row);
    // Every row whose job has ended goes; running jobs keep theirs.
    void RemoveFinishedRows();

signals:
    // "Open": the save folder is the Main page's to name.
    void openFolderRequested();
    // "Add links": the text given, for the Main page to start a job for each link.
    void linksGiven(const QString& text);
    // "Download again": a new job with the row's address, kind and quality.
    void downloadAgainRequested(const QString& url, int kind, int quality);

protected:
    // The grid keeps filling the page below the buttons when the window is resized.
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    // The selected row, else -1.
    int SelectedRow() const;
    // Takes the row's job out of the queue; false when it is not waiting.
    bool TakeOutIfWaiting(int row);
    void ShowTransfer(int row, const std::optional<TransferFigures>& transfer);
    // Moves the speed and time left of stalled downloads on, which send no status.
    void RefreshTransfers();
    // Only rows whose job left a file that is still there can open it.
    bool RowHasFile(int row) const;
    bool CanDownloadAgain(int row) const;
    void OnGridMenu(const QPoint& position);

    std::unique_ptr<Ui::MultipleDownPage> m_ui;
    QTableWidget* m_grid = nullptr;
    QTimer* m_transferTimer = nullptr;  // runs while some row shows a download under way
    JobQueue* m_queue = nullptr;
    bool m_bInitialised = false;
};
