#pragma once

#include "winui/dialog_window.h"
#include "winui/resource.h"

// The about box (template 100): the version, and a link to the home page.
class CAboutDlg final : public DialogWindow {
public:
    void DoModal(HWND owner) { RunModal(IDD_ABOUTBOX, owner); }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
