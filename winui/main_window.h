#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "presenters/grid_feed.h"
#include "presenters/grid_model.h"
#include "presenters/job_end_report.h"
#include "presenters/job_session.h"
#include "winui/converter_page.h"
#include "winui/dialog_window.h"
#include "winui/downloader_page.h"
#include "winui/job_end_boxes.h"
#include "winui/multiple_down_page.h"

class LinkDropTarget;
class MessageBoxPrompter;
class TrayNotice;
class Win32WindowThread;

// The program's one top-level window (template 102): banner, "Skin" and "Update", the promotion
// line and the sheet with the tabs Main, Multiple Downloading and Converter. It owns the job
// session that both download pages follow.
class CMelodriftDlg final : public DialogWindow {
public:
    static constexpr UINT kCommandAbout = 0x10;
    // The system menu's switch of the update check at start.
    static constexpr UINT kCommandUpdateCheck = 0x20;

    CMelodriftDlg();
    ~CMelodriftDlg() override;

    // Makes the window, runs the program's message loop until the window is gone, and returns.
    int Run();
    // The list of the last run back in the grid, and kept again at the close; before Run.
    void RestoreList();
    // Links given on the command line or by a later start, taken as if they were dropped once
    // the window is up (one a line).
    void GiveLinks(const std::string& text);

    JobSession& Session() { return *m_session; }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();
    void MakeSheet();
    void ScaleBanner();
    void ShowPage(int index);
    void OnSheetChanged();
    bool OnCommand(int id, int code);
    bool OnNotify(const NMHDR& notice);
    void OnSysCommand(WPARAM command);
    void OnActivate(WPARAM state, HWND other);
    void OnLinksDropped(const std::string& text);
    bool OnCopyData(const COPYDATASTRUCT& data);
    // The close request: while jobs run or wait the user is asked first (unless ask is false:
    // nobody is there to answer); then every job stops, and the list is kept for the next start.
    // True when the window was closed.
    bool OnCloseRequest(bool ask);
    void OnEndSession();
    void OnDestroy();

    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    HBITMAP m_banner = nullptr;  // the banner drawn at the window's DPI, when it is not 96
    std::shared_ptr<Win32WindowThread> m_thread;
    std::shared_ptr<MessageBoxPrompter> m_jobBoxes;  // owned by this window once it exists
    std::unique_ptr<JobSession> m_session;
    CDownloaderPage m_pageMain{*m_session};
    CConverterDlg m_pageConverter;
    GridModel m_rows{*m_session};
    GridFeed m_feed{m_rows};
    MultipleDownPage m_pageMulti{m_rows, [this](JobId job) { return m_session->Transfer(job); }};
    std::shared_ptr<MessageBoxPrompter> m_updateBoxes;
    std::unique_ptr<TrayNotice> m_tray;
    // A job's end: its box, or the notification area's word of it.
    JobEndBoxes m_endBoxes;
    JobEndPresenter m_ends{m_endBoxes};
    LinkDropTarget* m_dropTarget = nullptr;
    HWND m_sheet = nullptr;  // the tab control
    HWND m_pages[3] = {};
    SIZE m_minimumSize{};
    std::string m_listFile;  // where the list is kept; empty: nowhere
    bool m_closed = false;
};
