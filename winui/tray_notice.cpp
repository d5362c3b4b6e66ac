/*
 * Keeps one notification-area icon for the window. It is added with the first balloon and deleted
 * when the balloon is clicked or times out, the icon is left-clicked, or the object goes. Show
 * also records the job's folder, which a later balloon click opens.
 */
#include "winui/tray_notice.h"

#include <shellapi.h>

#include <algorithm>

#include "winui/dialog_window.h"
#include "winui/shell_open.h"

namespace {

constexpr UINT kIconId = 1;

// text in a fixed field of the icon's record, cut at a whole character where it is too long.
template <std::size_t N>
void Fill(wchar_t (&field)[N], const std::string& text) {
    std::wstring wide = Wide(text);
    if (wide.size() >= N) {
        // N - 2 leaves room for the ellipsis and the terminator, and a trailing high surrogate is
        // dropped so that a pair is not split. For example, a 128-unit field given 130 units keeps
        // 126 of them, adds the ellipsis, and ends at index 127.
        std::size_t cut = N - 2;
        if (cut > 0 && IS_HIGH_SURROGATE(wide[cut - 1])) --cut;
        wide = wide.substr(0, cut) + L"\u2026";
    }
    std::copy(wide.begin(), wide.end(), field);
    field[wide.size()] = L'\0';
}

NOTIFYICONDATAW Record(HWND window) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = kIconId;
    return record;
}

}  // namespace

void TrayNotice::Show(const JobEndNotice& notice) {
    NOTIFYICONDATAW record = Record(m_window);
    record.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP | NIF_INFO;
    record.uCallbackMessage = kMessage;
    record.hIcon = m_icon;
    Fill(record.szTip, "Melodrift");
    Fill(record.szInfoTitle, notice.summary);
    Fill(record.szInfo, notice.body);
    record.dwInfoFlags = notice.failed ? NIIF_WARNING : NIIF_INFO;
    m_folder = notice.folder;
    // The first call adds the icon and later calls modify it; a failed call leaves the flag as it
    // was.
    m_added = Shell_NotifyIconW(m_added ? NIM_MODIFY : NIM_ADD, &record) || m_added;
}

void TrayNotice::OnMessage(LPARAM event) {
    switch (static_cast<UINT>(event)) {
        case NIN_BALLOONUSERCLICK:
            if (!m_folder.empty()) ShellOpen(ShellVerb::Explore, m_folder, m_window);
            Remove();
            break;
        case NIN_BALLOONTIMEOUT:
        case WM_LBUTTONUP:
            Remove();
            break;
        default:
            break;
    }
}

void TrayNotice::Remove() {
    if (!m_added) return;
    NOTIFYICONDATAW record = Record(m_window);
    Shell_NotifyIconW(NIM_DELETE, &record);
    m_added = false;
}
