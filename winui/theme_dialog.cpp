#include "winui/theme_dialog.h"

#include "winui/resource.h"

void ThemeDialog::DoModal(HWND owner) {
    RunModal(IDD_THEME, owner);
}

bool ThemeDialog::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return true;
        case WM_COMMAND:
            return EndOnOkOrCancel(wParam);
        default:
            return false;
    }
}
