#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>

#include "presenters/grid_model.h"

// The download grid as a report-view ListView (control 1024) over the grid model: the model's
// columns, texts and row states, so that screen readers and automation read what the Qt grid
// shows. The list holds no rows of its own (owner data): every text comes from the model when
// the list asks. Subitem 0 is the row header (the row's number); column c of the model is
// subitem c + kFirstModelColumn. The progress column is custom-drawn as a bar beside its text,
// and an ended row's mark in its state's colour.
class GridListView final : private GridListener {
public:
    // The figures of a job's download as they stand now; empty once it is over.
    using TransferSource = std::function<std::optional<TransferFigures>(JobId)>;

    static constexpr int kControlId = 1024;
    static constexpr int kFirstModelColumn = 1;
    static constexpr int kRowHeaderWidth = 30;  // at 96 dots per inch

    GridListView(GridModel& rows, TransferSource transfers);
    ~GridListView();
    GridListView(const GridListView&) = delete;
    GridListView& operator=(const GridListView&) = delete;

    // Makes the list in parent's client coordinates; its font is the parent's.
    HWND Create(HWND parent, const RECT& area);
    HWND Handle() const { return m_list; }
    // Moves the list; the title column takes the width the others leave.
    void Place(const RECT& area);

    // The chosen row, else -1.
    int SelectedRow() const;
    void ClearSelection();

    // The parent hands on WM_NOTIFY from the list: true with result when it was the list's.
    bool OnNotify(const NMHDR& header, LRESULT& result);
    // The parent hands on WM_CONTEXTMENU for the list (screen point; -1, -1 from the keyboard).
    void OnContextMenu(POINT screen);

    // The row's right-click menu: "Stop", "Open file", "Open folder", "Copy address", "Download
    // again", "Remove finished rows", each enabled where it applies (row -1: below the rows).
    // Returns the command chosen (0: none) after doing it.
    int RunRowMenu(int row, POINT screen);
    void OpenRowFile(int row);
    void OpenRowFolder(int row);
    void CopyRowAddress(int row);

    // Row menu commands.
    enum Command : int {
        kCommandStop = 100,
        kCommandOpenFile,
        kCommandOpenFolder,
        kCommandCopyAddress,
        kCommandDownloadAgain,
        kCommandRemoveFinished,
    };

private:
    void OnRowInserted(int row) override;
    void OnRowRemoving(int row) override;
    void OnRowRemoved(int row) override;
    void OnRowChanged(int row) override;

    void SetColumns();
    void FitColumns();
    void SyncCount();
    void FollowTimers();
    void OnTimer(UINT_PTR id);
    void OnGetDispInfo(NMLVDISPINFOW& info);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
    LRESULT OnHeaderDraw(NMCUSTOMDRAW& draw);
    void DrawRowLines(HDC dc, int row);
    void DrawProgressCell(HDC dc, int row, const RECT& cell, bool selected);
    void PaintEmptyHint(HDC dc);
    LRESULT ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);

    GridModel& m_rows;
    TransferSource m_transfers;
    HWND m_list = nullptr;
    std::wstring m_text;  // the text last handed to the list
    JobId m_selectedBeforeRemoval = 0;
    bool m_transferTimer = false;
    bool m_busyTimer = false;
};
