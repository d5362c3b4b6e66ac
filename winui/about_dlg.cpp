/*
 * Handles the about box's messages. At start-up it fills the link control with the home page
 * address, and it opens that address when the link is clicked or activated from the keyboard.
 */
#include "winui/about_dlg.h"

#include <commctrl.h>

#include "app/web_addresses.h"
#include "winui/resource.h"
#include "winui/shell_open.h"

bool CAboutDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const std::wstring home = Wide(GetWebAddress(WebAddress::HomePage));
            // The SysLink control reads this markup, so the address is both the link's target and
            // its visible text.
            SetDlgItemTextW(Handle(), IDC_HOME_LINK,
                            (L"<a href=\"" + home + L"\">" + home + L"</a>").c_str());
            return true;
        }
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMLINK*>(lParam);
            if (notice->hdr.idFrom != IDC_HOME_LINK ||
                (notice->hdr.code != NM_CLICK && notice->hdr.code != NM_RETURN))
                return false;
            ShellOpen(ShellVerb::Open, Utf8(notice->item.szUrl), Handle());
            SetResult(0);
            return true;
        }
        case WM_COMMAND:
            return EndOnOkOrCancel(wParam);
        default:
            return false;
    }
}
