#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "presenters/job_session.h"
#include "presenters/main_page_presenter.h"
#include "winui/dialog_window.h"

// The "Main" tab (template 132): a view of the Main page presenter, which holds what the page
// shows and decides what a click does; the page draws it and hands it the user's edits and
// clicks.
class CDownloaderPage final : public DialogWindow, public MainPageView {
public:
    explicit CDownloaderPage(JobSession& session);

    // Makes the page's window, hidden, as a child of the main window, and fills it from the
    // settings.
    HWND Create(HWND parent);
    // The sheet made this page the active one.
    void OnSetActive();

    MainPagePresenter& Presenter() { return m_presenter; }
    // See MainPagePresenter::TakeLinks.
    bool TakeLinks(const std::string& text, bool oneFillsTheBox) {
        return m_presenter.TakeLinks(text, oneFillsTheBox);
    }
    // Enter in the address box: starts as the button would.
    bool OnEnter();
    void OnOpenSaveFolder();
    // The folder chooser over the save-folder box; a folder chosen replaces the box's text.
    void OnBrowseFolder();
    // While the window closes the jobs' last words stay on the status line.
    void SetClosing(bool closing) { m_presenter.SetClosing(closing); }

    // "Help" has no handler here: the main window opens the help page.
    std::function<void()> onHelp;

    // MainPageView
    void Show(const MainPageState& state, unsigned changed) override;
    void Tell(PageMessage message, std::string_view text) override;

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();
    void OnCommand(int id, int code);
    void ShowBar(const MainPageState& state);
    // The status line: the whole text, or as much as fits with the whole text as its tooltip.
    void ShowStatus(const std::string& status);

    SessionPageJobs m_jobs;
    MainPagePresenter m_presenter;
    HWND m_statusTip = nullptr;
    bool m_drawing = false;  // the page is drawing the presenter's state: edits are its own
};
