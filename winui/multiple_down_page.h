#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "jobs/transfer_figures.h"
#include "presenters/grid_model.h"
#include "winui/dialog_window.h"

// The "Multiple Downloading" tab (template 131): a view of the grid model, which holds the rows
// and decides what the row actions do. The main window feeds the model from the job session.
class MultipleDownPage final : public DialogWindow {
public:
    // The transfer figures of a job that runs, for its row.
    using TransferOf = std::function<std::optional<TransferFigures>(JobId)>;

    MultipleDownPage(GridModel& rows, TransferOf transfer);

    // Makes the page's window, hidden, as a child of the main window.
    HWND Create(HWND parent);
    // The sheet made this page the active one.
    void OnSetActive();

    // "Open": the Main page's save folder.
    std::function<void()> onOpenFolder;

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    GridModel& m_rows;
    TransferOf m_transfer;
};
