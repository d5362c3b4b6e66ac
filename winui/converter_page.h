#pragma once

#include <windows.h>

#include "winui/dialog_window.h"

// The "Converter" tab (template 133): never shown. Choosing it opens the converter web page and
// the sheet goes back to the download tab that was active before.
class CConverterDlg final : public DialogWindow {
public:
    HWND Create(HWND parent);
    // Opens the page and posts selectMessage (wParam: the tab to go back to) to sheetOwner, so
    // that the sheet finishes this change before it goes back. Always false: the page refuses.
    bool OnSetActive(HWND sheetOwner, UINT selectMessage);

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
