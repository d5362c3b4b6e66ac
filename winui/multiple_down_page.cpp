#include "winui/multiple_down_page.h"

#include <utility>

#include "winui/resource.h"
#include "winui/sheet.h"

MultipleDownPage::MultipleDownPage(GridModel& rows, TransferOf transfer)
    : m_rows(rows), m_transfer(std::move(transfer)) {}

HWND MultipleDownPage::Create(HWND parent) {
    return DialogWindow::Create(IDD_MULTI_PAGE, parent);
}

void MultipleDownPage::OnSetActive() {
    g_nLastDownloadPage = kTabMulti;
}

bool MultipleDownPage::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return true;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_OPEN_MULTI && HIWORD(wParam) == BN_CLICKED && onOpenFolder)
                onOpenFolder();
            return true;
        default:
            return false;
    }
}
