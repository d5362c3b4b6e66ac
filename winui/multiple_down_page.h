#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "jobs/transfer_figures.h"
#include "presenters/grid_model.h"
#include "winui/dialog_window.h"
#include "winui/grid_list_view.h"

// The "Multiple Downloading" tab (template 131): the download grid (a ListView, control 1024)
// below its buttons Stop, Delete, Open and Add links…. The rows and their rules are the grid
// model's, which the main window feeds from the job session; the page shows them and hands the
// user's clicks on.
class MultipleDownPage final : public DialogWindow {
public:
    // The transfer figures of a job that runs, for its row.
    using TransferOf = GridListView::TransferSource;

    MultipleDownPage(GridModel& rows, TransferOf transfer);

    // Makes the page's window, hidden, as a child of the main window, with its grid: jobs add
    // rows before the tab is first shown.
    HWND Create(HWND parent);
    // The sheet made this page the active one.
    void OnSetActive();

    void OnStopRow();
    void OnDeleteRow();
    void OnOpenFolder();
    void OnAddLinks();

    GridListView& Grid() { return m_grid; }

    // "Open": the Main page's save folder.
    std::function<void()> onOpenFolder;

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();
    void SizeButtonsToCaptions();
    RECT GridArea() const;

    GridModel& m_rows;
    GridListView m_grid;
};
