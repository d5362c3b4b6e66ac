/*
 * Runs the modal Add links dialog. It fills the box with the links found on the clipboard and
 * keeps the start button enabled only while the box holds more than white space. The box's text is
 * stored only when the user confirms it.
 */
#include "winui/add_links_dialog.h"

#include "jobs/link_list.h"
#include "winui/resource.h"

namespace {

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    // Without Unicode text on the clipboard, or when the clipboard cannot be opened, the box
    // starts empty.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool AllBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> AddLinksDialog::Run(HWND owner) {
    // Cleared first so that a second Run on the same object reports a cancel rather than the
    // earlier text.
    m_links.reset();
    RunModal(IDD_ADD_LINKS, owner);
    return m_links;
}

bool AddLinksDialog::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return false;  // the focus is set
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_LINKS:
                    // Nothing to start until something is given.
                    if (HIWORD(wParam) == EN_CHANGE)
                        EnableWindow(Item(IDOK), !AllBlank(WindowText(Item(IDC_LINKS))));
                    return true;
                case IDOK: {
                    const std::string text = WindowText(Item(IDC_LINKS));
                    // OK is ignored while the box is blank, so the dialog stays open and m_links
                    // stays empty.
                    if (AllBlank(text)) return true;
                    m_links = text;
                    return EndOnOkOrCancel(wParam);
                }
                default:
                    return EndOnOkOrCancel(wParam);
            }
        default:
            return false;
    }
}

void AddLinksDialog::OnInitDialog() {
    // Only the clipboard's links: whatever else it holds would just be named as skipped.
    const LinkList offered = ReadLinks(Utf8(ClipboardText(Handle())));
    std::string lines;
    // Each link goes on a line of its own, ended with CRLF as edit controls break lines.
    for (const std::string& link : offered.links) lines += link + "\r\n";
    HWND edit = Item(IDC_LINKS);
    SetWindowTextW(edit, Wide(lines).c_str());
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
    SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
    SetFocus(edit);
    EnableWindow(Item(IDOK), !AllBlank(lines));
}
