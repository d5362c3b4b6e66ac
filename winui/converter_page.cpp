/*
 * OnSetActive opens the converter's web address and posts the sheet owner a request to reselect
 * g_nLastDownloadPage, which holds the download tab recorded when that tab was last activated.
 */
#include "winui/converter_page.h"

#include "app/web_addresses.h"
#include "winui/resource.h"
#include "winui/sheet.h"
#include "winui/shell_open.h"

HWND CConverterDlg::Create(HWND parent) {
    return DialogWindow::Create(IDD_CONVERTER_PAGE, parent);
}

bool CConverterDlg::OnSetActive(HWND sheetOwner, UINT selectMessage) {
    ShellOpen(ShellVerb::Open, GetWebAddress(WebAddress::ConverterPage));
    PostMessageW(sheetOwner, selectMessage, static_cast<WPARAM>(g_nLastDownloadPage), 0);
    return false;
}

bool CConverterDlg::OnMessage(UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}
