/*
 * The main download page forwards user actions (buttons, the typed address and folder, the kind
 * and quality choices) to its presenter and draws the presenter's state back into its controls.
 * Show writes only the parts flagged in changed and sets m_drawing while it does, so the
 * notifications raised by its own writes are not fed back. A status too long for its line gets a
 * tooltip holding the whole text. Messages about skipped links are posted to the page, so they
 * appear only after the current message returns.
 */
#include "winui/downloader_page.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <utility>

#include "winui/resource.h"
#include "winui/sheet.h"
#include "winui/shell_open.h"

namespace {

// The skipped links' message, shown once the drop that gave them has returned.
constexpr UINT kShowSkipped = WM_APP + 2;

}  // namespace

// m_presenter receives m_jobs, which must already be initialised, so m_jobs has to stay declared
// before m_presenter.
CDownloaderPage::CDownloaderPage(JobSession& session)
    : m_jobs(session), m_presenter(*this, m_jobs) {}

HWND CDownloaderPage::Create(HWND parent) {
    return DialogWindow::Create(IDD_MAIN_PAGE, parent);
}

void CDownloaderPage::OnSetActive() {
    g_nLastDownloadPage = kTabMain;
}

void CDownloaderPage::OnInitDialog() {
    // Typed paths are completed from the file system, folders only.
    SHAutoComplete(Item(IDC_SAVE_FOLDER), SHACF_FILESYS_DIRS);
    // A single tooltip window serves the status line; ShowStatus later fills or empties its text.
    m_statusTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the status control's handle, and TTF_SUBCLASS lets the tooltip watch
    // that control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Item(IDC_STATUS));
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_statusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width makes the tooltip wrap a long status over several lines instead of showing
    // one very wide line.
    SendMessageW(m_statusTip, TTM_SETMAXTIPWIDTH, 0, 600);
    m_presenter.Init();
    SetFocus(Item(IDC_URL));
}

bool CDownloaderPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return false;  // the focus is set
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return true;
        case kShowSkipped: {
            // Takes ownership of the string posted by Tell, so the string is freed once the box
            // closes.
            const std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
            MessageBoxW(GetAncestor(Handle(), GA_ROOT), text->c_str(), L"Melodrift",
                        MB_OK | MB_ICONINFORMATION);
            return true;
        }
        default:
            return false;
    }
}

void CDownloaderPage::OnCommand(int id, int code) {
    // Notifications raised while Show writes the controls are ignored, so the presenter never
    // hears its own state echoed back.
    if (m_drawing) return;
    switch (id) {
        case IDC_DOWNLOAD:
            if (code == BN_CLICKED) m_presenter.Download();
            break;
        case IDC_STOP:
            if (code == BN_CLICKED) m_presenter.StopFollowed();
            break;
        case IDC_OPEN_FOLDER:
            if (code == BN_CLICKED) OnOpenSaveFolder();
            break;
        case IDC_BROWSE_FOLDER:
            if (code == BN_CLICKED) OnBrowseFolder();
            break;
        case IDC_TYPE_MUSIC:
        case IDC_TYPE_VIDEO:
            if (code == BN_CLICKED) m_presenter.ChooseKind(id == IDC_TYPE_VIDEO ? 1 : 0);
            break;
        case IDC_GET_VIDEO:
            if (code == BN_CLICKED)
                m_presenter.SetGetVideo(IsDlgButtonChecked(Handle(), IDC_GET_VIDEO) == BST_CHECKED);
            break;
        case IDC_HELP_BUTTON:
            if (code == BN_CLICKED && onHelp) onHelp();
            break;
        case IDC_URL:
            if (code == EN_CHANGE) m_presenter.SetAddress(WindowText(Item(IDC_URL)));
            break;
        case IDC_SAVE_FOLDER:
            if (code == EN_CHANGE) m_presenter.SetSaveFolder(WindowText(Item(IDC_SAVE_FOLDER)));
            break;
        case IDC_QUALITY:
            if (code == CBN_SELCHANGE)
                m_presenter.PickQuality(static_cast<int>(
                    SendDlgItemMessageW(Handle(), IDC_QUALITY, CB_GETCURSEL, 0, 0)));
            break;
        default:
            break;
    }
}

bool CDownloaderPage::OnEnter() {
    // Enter starts a download only from the address box and only while the download button is
    // enabled. Otherwise it returns false and leaves the key to the caller.
    if (GetFocus() != Item(IDC_URL) || !IsWindowEnabled(Item(IDC_DOWNLOAD))) return false;
    m_presenter.Download();
    return true;
}

void CDownloaderPage::OnOpenSaveFolder() {
    ShellOpen(ShellVerb::Explore, WindowText(Item(IDC_SAVE_FOLDER)));
}

namespace {

// The chooser opens on the folder the box names, where there is one.
int CALLBACK OnChooserEvent(HWND chooser, UINT event, LPARAM, LPARAM start) {
    // start is the path text passed as lParam; with wParam TRUE, BFFM_SETSELECTIONW takes a path
    // string rather than an item list.
    if (event == BFFM_INITIALIZED && start) SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

}  // namespace

void CDownloaderPage::OnBrowseFolder() {
    const std::wstring start = Wide(WindowText(Item(IDC_SAVE_FOLDER)));
    BROWSEINFOW chooser{};
    chooser.hwndOwner = GetAncestor(Handle(), GA_ROOT);
    chooser.lpszTitle = L"Save to:";
    chooser.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    chooser.lpfn = &OnChooserEvent;
    chooser.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&chooser);
    if (!chosen) return;
    wchar_t path[MAX_PATH] = {};
    // The chosen folder reaches the presenter through the box's EN_CHANGE, just like a typed path.
    if (SHGetPathFromIDListW(chosen, path)) SetWindowTextW(Item(IDC_SAVE_FOLDER), path);
    // The shell allocates the item list, and it is freed here whether or not a path could be made
    // from it.
    CoTaskMemFree(chosen);
}

void CDownloaderPage::Show(const MainPageState& state, unsigned changed) {
    // The presenter may report before the dialog exists or after it is gone; in that case there is
    // nothing to draw.
    if (!Handle()) return;
    // Saving and restoring the previous value keeps a nested Show from clearing the flag early.
    const bool wasDrawing = std::exchange(m_drawing, true);
    if (changed & kPageAddress) SetWindowTextIfChanged(Item(IDC_URL), state.address);
    if (changed & kPageSaveFolder) SetWindowTextIfChanged(Item(IDC_SAVE_FOLDER), state.saveFolder);
    if (changed & kPageKind) {
        CheckDlgButton(Handle(), IDC_TYPE_MUSIC,
                       state.kindButton == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(Handle(), IDC_TYPE_VIDEO,
                       state.kindButton == 1 ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(Item(IDC_GET_VIDEO), state.getVideoShown);
        ShowWindow(Item(IDC_GET_VIDEO), state.getVideoShown ? SW_SHOWNA : SW_HIDE);
        // Rebuilding the quality list for the new kind clears its selection, which is why a kind
        // change also sets the current choice below.
        SendDlgItemMessageW(Handle(), IDC_QUALITY, CB_RESETCONTENT, 0, 0);
        for (std::string_view entry : state.qualities)
            SendDlgItemMessageW(Handle(), IDC_QUALITY, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(Wide(entry).c_str()));
    }
    // CB_SETCURSEL sends no selection change: the format choice's move stays the page's own.
    if (changed & (kPageKind | kPageQuality))
        SendDlgItemMessageW(Handle(), IDC_QUALITY, CB_SETCURSEL, static_cast<WPARAM>(state.quality),
                            0);
    if (changed & kPageGetVideo)
        CheckDlgButton(Handle(), IDC_GET_VIDEO, state.getVideo ? BST_CHECKED : BST_UNCHECKED);
    if (changed & kPageStatus) ShowStatus(state.status);
    if (changed & kPageBar) ShowBar(state);
    if (changed & kPageButtons) {
        // The focus leaves a button before it is disabled, so the keyboard still reaches the page.
        if (!state.stopEnabled && GetFocus() == Item(IDC_STOP)) SetFocus(Item(IDC_URL));
        EnableWindow(Item(IDC_STOP), state.stopEnabled);
        EnableWindow(Item(IDC_DOWNLOAD), state.downloadEnabled);
    }
    m_drawing = wasDrawing;
}

void CDownloaderPage::ShowStatus(const std::string& status) {
    HWND line = Item(IDC_STATUS);
    SetWindowTextIfChanged(line, status);
    UpdateWindow(line);
    if (!m_statusTip) return;
    // The line cuts what does not fit with an ellipsis; then its tooltip holds the whole text.
    std::wstring text = Wide(status);
    RECT room{};
    GetClientRect(line, &room);
    SIZE needed{};
    if (HDC device = GetDC(line)) {
        // The line's own font must be selected into the device context, or the measured width
        // would not match what is drawn.
        const HGDIOBJ before =
            SelectObject(device, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(device, text.c_str(), static_cast<int>(text.size()), &needed);
        SelectObject(device, before);
        ReleaseDC(line, device);
    }
    // room.right is the client width, because a client rectangle starts at 0. A text needing 350
    // pixels on a 300-pixel line keeps its full text in the tip; text that fits empties the tip,
    // which then stops showing.
    if (needed.cx <= room.right) text.clear();
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(line);
    tool.lpszText = text.data();
    SendMessageW(m_statusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CDownloaderPage::ShowBar(const MainPageState& state) {
    HWND bar = Item(IDC_PROGRESS);
    const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
    // PBM_SETMARQUEE takes effect only once the bar has the PBS_MARQUEE style. The style is
    // removed again before a range and position are set.
    if (state.barBusy) {
        // No length, no percentage: the bar says only that bytes arrive.
        if (!(style & PBS_MARQUEE)) SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
        SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);
        return;
    }
    if (style & PBS_MARQUEE) {
        SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
        SetWindowLongPtrW(bar, GWL_STYLE, style & ~PBS_MARQUEE);
    }
    // With this range the position reads as a percentage: a barValue of 42 fills 42 of the 100
    // steps.
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(state.barValue), 0);
    UpdateWindow(bar);
}

void CDownloaderPage::Tell(PageMessage message, std::string_view text) {
    if (message == PageMessage::LimitReached) {
        // The limit message goes over whichever window is active, falling back to the page's
        // top-level window, and blocks until it is closed.
        HWND owner = GetActiveWindow() ? GetActiveWindow() : GetAncestor(Handle(), GA_ROOT);
        MessageBoxW(owner, Wide(text).c_str(), L"Melodrift", MB_OK);
        return;
    }
    // Not modal to the caller: a drop must return before anything is asked of the user.
    auto* shown = new std::wstring(Wide(text));
    // The string's ownership passes with the message to the kShowSkipped handler; if posting
    // fails, it is deleted here.
    if (!PostMessageW(Handle(), kShowSkipped, 0, reinterpret_cast<LPARAM>(shown))) delete shown;
}
