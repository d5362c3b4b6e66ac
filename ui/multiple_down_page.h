#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "presenters/grid_model.h"

class GridTableModel;
class QMenu;
class QTableView;
class QTimer;
namespace Ui {
class MultipleDownPage;
}

// The "Multiple Downloading" tab: a view of the grid model (one row per job with its title, latest
// status text, percentage, the stream's size and the time its download has left) and its buttons.
// The rows and their rules are the model's; the page shows them and hands the user's clicks on.
class MultipleDownPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumnVideo = ::kColumnVideo;
    static constexpr int kColumnSpeed = ::kColumnSpeed;
    static constexpr int kColumnProgress = ::kColumnProgress;
    static constexpr int kColumnSize = ::kColumnSize;
    static constexpr int kColumnTimeLeft = ::kColumnTimeLeft;

    // The figures of a job's download as they stand now; empty once it is over.
    using TransferSource = std::function<std::optional<TransferFigures>(JobId)>;

    MultipleDownPage(GridModel& rows, TransferSource transfers, QWidget* parent = nullptr);
    ~MultipleDownPage() override;

    // Sheet activation: makes the grid on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    void OnStopRow();
    void OnDeleteRow();
    void OnOpenFolder();
    void OnAddLinks();

    // The page width at which the grid shows every column's usual text beside a title of
    // useful length, with room for a vertical scroll bar and none needed across.
    int GridWidthNeeded() const;

    QTableView* Grid() const { return m_grid; }
    GridModel& Rows() const { return m_rows; }
    Ui::MultipleDownPage& Form() { return *m_ui; }

    // The row's right-click menu: "Stop", "Open file", "Open folder", "Copy address", "Download
    // again", "Remove finished rows", each enabled where it applies (row -1: below the rows).
    std::unique_ptr<QMenu> RowMenu(int row);
    void OpenRowFile(int row);
    void OpenRowFolder(int row);
    void CopyRowAddress(int row);

signals:
    // "Open": the save folder is the Main page's to name.
    void openFolderRequested();

protected:
    // The grid keeps filling the page below the buttons when the window is resized.
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    // The selected row, else -1.
    int SelectedRow() const;
    // Keeps the speed and time left of downloads under way moving, stalled ones included, which
    // send no status.
    void FollowTransfers();
    void OnGridMenu(const QPoint& position);
    void FitColumns();

    std::unique_ptr<Ui::MultipleDownPage> m_ui;
    GridModel& m_rows;
    TransferSource m_transfers;
    GridTableModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QTimer* m_transferTimer = nullptr;  // runs while some row shows a download under way
    int m_usualSpeedWidth = 0;
    int m_shortestTitle = 0;
    bool m_userSizedColumns = false;  // by a drag now or at an earlier run: left as they are
    bool m_fittingColumns = false;
    bool m_bInitialised = false;
};
