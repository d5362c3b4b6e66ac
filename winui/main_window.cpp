#include "winui/main_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdlib>

#include "app/settings.h"
#include "app/web_addresses.h"
#include "jobs/download_job.h"
#include "jobs/running_converters.h"
#include "presenters/job_end_notice.h"
#include "presenters/saved_jobs.h"
#include "presenters/window_close.h"
#include "update/update_thread.h"
#include "winui/about_dlg.h"
#include "winui/link_drop_target.h"
#include "winui/message_boxes.h"
#include "winui/resource.h"
#include "winui/sheet.h"
#include "winui/shell_open.h"
#include "winui/single_window.h"
#include "winui/skin_paint.h"
#include "winui/theme_dialog.h"
#include "winui/tray_notice.h"
#include "winui/window_thread_win.h"

std::int32_t g_nLastDownloadPage = kTabMain;

namespace {

const wchar_t* const kPromotionCaption = L"More from the makers of Melodrift:";
const wchar_t* const kPromotionText = L"Brackenfold - small programs for music lovers";
// The sheet's top-left corner lies this far left of and above the placeholder's, in pixels at
// 96 DPI.
constexpr int kSheetOffset = 7;
// Selects a tab later (wParam: its index), as the Converter tab asks.
constexpr UINT kSelectTab = WM_APP + 4;

const char* const kTabCaptions[] = {"Main", "Multiple Downloading", "Converter"};

RECT ChildRect(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

CMelodriftDlg::CMelodriftDlg()
    : m_thread(std::make_shared<Win32WindowThread>()),
      m_jobBoxes(std::make_shared<MessageBoxPrompter>()),
      m_session(
          std::make_unique<JobSession>(m_thread, std::make_shared<PrompterJobPrompts>(m_jobBoxes))),
      m_updateBoxes(std::make_shared<MessageBoxPrompter>()) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    m_hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    m_hSmallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    m_session->AddListener(m_pageMain.Presenter());
    m_session->AddListener(m_feed);
    // After the row and the status line, which show the end first.
    m_session->AddListener(m_ends);
    m_session->SetNewJobSource(&m_pageMain.Presenter());
    m_pageMain.onHelp = [] { ShellOpen(ShellVerb::Open, GetWebAddress(WebAddress::HelpPage)); };
    m_pageMulti.onOpenFolder = [this] { m_pageMain.OnOpenSaveFolder(); };
}

CMelodriftDlg::~CMelodriftDlg() {
    m_thread->Detach();
    m_session->RemoveListener(m_ends);
    m_session->RemoveListener(m_feed);
    m_session->RemoveListener(m_pageMain.Presenter());
    if (m_banner) DeleteObject(m_banner);
    if (m_hIcon) DestroyIcon(m_hIcon);
    if (m_hSmallIcon) DestroyIcon(m_hSmallIcon);
}

int CMelodriftDlg::Run() {
    if (!Create(IDD_MELODRIFT_DIALOG, nullptr)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND window = Handle();
        // Ctrl+Tab and Ctrl+Shift+Tab move between the download tabs, as in a property sheet.
        if (window && message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
            (GetKeyState(VK_CONTROL) & 0x8000) && IsChild(window, message.hwnd)) {
            ShowPage(TabCtrl_GetCurSel(m_sheet) == kTabMain ? kTabMulti : kTabMain);
            continue;
        }
        if (window && IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

void CMelodriftDlg::RestoreList() {
    m_listFile = JobListLocation();
    LoadedJobs loaded = LoadJobList(m_listFile);
    RestoreJobs(loaded.jobs, m_rows, *m_session);
    // Told once the window is up, over it.
    if (!loaded.problem.empty()) {
        std::string text = loaded.problem;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        m_thread->Post([this, text] {
            MessageBoxW(Handle(), Wide(text).c_str(), L"Melodrift", MB_OK | MB_ICONWARNING);
        });
    }
}

void CMelodriftDlg::GiveLinks(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    // Run once the window's loop runs: the window and its pages exist by then.
    m_thread->Post([this, text] { OnLinksDropped(text); });
}

bool CMelodriftDlg::OnCopyData(const COPYDATASTRUCT& data) {
    if (data.dwData != SingleWindow::kLinksData) return false;
    GiveLinks(std::string(static_cast<const char*>(data.lpData), data.cbData));
    // The later start is the user's: the window comes to the front.
    if (IsIconic(Handle())) ShowWindow(Handle(), SW_RESTORE);
    SetForegroundWindow(Handle());
    return true;
}

bool CMelodriftDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return false;  // the Main page has given the focus to its address box
        case Win32WindowThread::kRunWork:
            m_thread->RunQueued();
            return true;
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam));
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_COPYDATA:
            SetResult(OnCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE);
            return true;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == kCommandAbout || (wParam & 0xFFF0) == kCommandUpdateCheck) {
                OnSysCommand(wParam);
                return true;
            }
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                OnCloseRequest(true);
                return true;
            }
            return false;
        case WM_CLOSE:
            OnCloseRequest(true);
            return true;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == Item(IDC_BANNER)) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                SetResult(TRUE);
                return true;
            }
            return false;
        case WM_ACTIVATE:
            OnActivate(wParam, reinterpret_cast<HWND>(lParam));
            return false;
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {m_minimumSize.cx,
                                                                     m_minimumSize.cy};
            return true;
        case WM_QUERYENDSESSION:
            SetResult(TRUE);
            return true;
        case WM_ENDSESSION:
            if (wParam) OnEndSession();
            SetResult(0);
            return true;
        case TrayNotice::kMessage:
            if (m_tray) m_tray->OnMessage(lParam);
            return true;
        case JobEndBoxes::kShowBox:
            m_endBoxes.OnShowBox();
            return true;
        case kSelectTab:
            ShowPage(static_cast<int>(wParam));
            return true;
        case WM_DESTROY:
            OnDestroy();
            return true;
        default:
            return false;
    }
}

void CMelodriftDlg::OnInitDialog() {
    HWND window = Handle();
    m_thread->Attach(window);
    SingleWindow::MarkWindow(window);
    m_jobBoxes->SetOwner(window);

    // The switch of the update check at start, and the About item last, each after a separator.
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | (g_settings.UpdateCheck.load() != 0 ? MF_CHECKED : 0),
                    kCommandUpdateCheck, L"Check for &updates at start");
        wchar_t about[64] = {};
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 64) > 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, kCommandAbout, about);
        }
    }
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    // The promotion line: its caption above, the link to its address.
    HWND caption = GetWindow(Item(IDC_PROMO_LINK), GW_HWNDPREV);
    SetWindowTextW(caption, kPromotionCaption);
    const std::wstring promo = Wide(GetWebAddress(WebAddress::PromotionLink));
    SetDlgItemTextW(window, IDC_PROMO_LINK,
                    (L"<a href=\"" + promo + L"\">" + kPromotionText + L"</a>").c_str());

    ScaleBanner();
    MakeSheet();
    RECT frame{};
    GetWindowRect(window, &frame);
    m_minimumSize = {frame.right - frame.left, frame.bottom - frame.top};

    m_tray = std::make_unique<TrayNotice>(window, m_hSmallIcon);
    m_endBoxes.SetWindow(window, m_tray.get());
    m_dropTarget = new LinkDropTarget([this](const std::string& text) { OnLinksDropped(text); });
    if (FAILED(RegisterDragDrop(window, m_dropTarget))) {
        m_dropTarget->Release();
        m_dropTarget = nullptr;
    }
    if (g_settings.UpdateCheck.load() != 0)
        StartUpdateCheck(m_updateBoxes, false, kSilentCheckDelay);
}

void CMelodriftDlg::ScaleBanner() {
    // The picture is made for the template's place at 96 DPI; at another DPI it is drawn anew
    // to the height of its place, keeping its proportions.
    constexpr int kWidth = 390;
    constexpr int kHeight = 33;
    RECT place{0, 0, 260, 20};
    MapDialogRect(Handle(), &place);
    if (std::abs(place.bottom - kHeight) <= 2) return;
    const int width = kWidth * place.bottom / kHeight;
    m_banner =
        static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_BANNER),
                                        IMAGE_BITMAP, width, place.bottom, LR_CREATEDIBSECTION));
    if (!m_banner) return;
    if (HGDIOBJ old = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageW(
            Handle(), IDC_BANNER, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_banner))))
        DeleteObject(old);
}

void CMelodriftDlg::MakeSheet() {
    HWND window = Handle();
    HWND frame = Item(IDC_SHEET_FRAME);
    const RECT placeholder = ChildRect(frame);
    ShowWindow(frame, SW_HIDE);

    m_sheet = CreateWindowExW(0, WC_TABCONTROLW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                              window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SHEET)),
                              GetModuleHandleW(nullptr), nullptr);
    SendMessageW(m_sheet, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
    // The sheet and the pages on it are drawn with the skin, not the system's theme.
    SkinTabControl(m_sheet);
    for (int index = 0; index < 3; ++index) {
        std::wstring text = Wide(kTabCaptions[index]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        TabCtrl_InsertItem(m_sheet, index, &item);
    }

    m_pages[kTabMain] = m_pageMain.Create(window);
    m_pages[kTabMulti] = m_pageMulti.Create(window);
    m_pages[kTabConverter] = m_pageConverter.Create(window);

    // The sheet holds the largest page below its tabs.
    RECT page{};
    for (HWND each : m_pages) {
        RECT size{};
        GetWindowRect(each, &size);
        page.right = std::max(page.right, size.right - size.left);
        page.bottom = std::max(page.bottom, size.bottom - size.top);
    }
    TabCtrl_AdjustRect(m_sheet, TRUE, &page);
    int dpi = 96;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    const int offset = MulDiv(kSheetOffset, dpi, 96);
    const int left = placeholder.left - offset;
    const int top = placeholder.top - offset;
    SetWindowPos(m_sheet, nullptr, left, top, page.right - page.left, page.bottom - page.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    // Each page lies in the sheet's display area, just above the sheet in the order of the
    // window's controls, so that the Tab key reaches the page's controls before the tabs.
    RECT display{0, 0, page.right - page.left, page.bottom - page.top};
    TabCtrl_AdjustRect(m_sheet, FALSE, &display);
    HWND above = GetWindow(m_sheet, GW_HWNDPREV);
    for (HWND each : m_pages) {
        SetWindowPos(each, above ? above : HWND_TOP, left + display.left, top + display.top,
                     display.right - display.left, display.bottom - display.top, SWP_NOACTIVATE);
        above = each;
    }

    // The window holds the sheet, with the template's margin right of and below it.
    RECT client{};
    GetClientRect(window, &client);
    RECT wanted{0, 0, std::max<LONG>(client.right, left + page.right - page.left + offset),
                std::max<LONG>(client.bottom, top + page.bottom - page.top + offset / 2)};
    AdjustWindowRectEx(&wanted, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Multiple Downloading, then Main: both download pages have been active once.
    ShowPage(kTabMulti);
    ShowPage(kTabMain);
}

void CMelodriftDlg::ShowPage(int index) {
    if (index < 0 || index >= 3) return;
    TabCtrl_SetCurSel(m_sheet, index);
    OnSheetChanged();
}

void CMelodriftDlg::OnSheetChanged() {
    const int index = TabCtrl_GetCurSel(m_sheet);
    if (index == kTabConverter) {
        m_pageConverter.OnSetActive(Handle(), kSelectTab);
        return;
    }
    for (int each = 0; each < 3; ++each)
        ShowWindow(m_pages[each], each == index ? SW_SHOW : SW_HIDE);
    if (index == kTabMain)
        m_pageMain.OnSetActive();
    else
        m_pageMulti.OnSetActive();
}

bool CMelodriftDlg::OnCommand(int id, int code) {
    switch (id) {
        case IDOK:
            // Enter: in the address box it starts a download; elsewhere it does nothing.
            m_pageMain.OnEnter();
            return true;
        case IDCANCEL:
            OnCloseRequest(true);
            return true;
        case IDC_BANNER:
            if (code == STN_CLICKED || code == STN_DBLCLK)
                ShellOpen(ShellVerb::Open, GetWebAddress(WebAddress::HomePage));
            return true;
        case IDC_UPDATE:
            if (code == BN_CLICKED) StartUpdateCheck(m_updateBoxes, true);
            return true;
        case IDC_SKIN:
            if (code == BN_CLICKED) {
                ThemeDialog theme;
                theme.DoModal(Handle());
            }
            return true;
        default:
            return false;
    }
}

bool CMelodriftDlg::OnNotify(const NMHDR& notice) {
    if (notice.hwndFrom == m_sheet && notice.code == TCN_SELCHANGE) {
        OnSheetChanged();
        return true;
    }
    if (notice.idFrom == IDC_PROMO_LINK && (notice.code == NM_CLICK || notice.code == NM_RETURN)) {
        ShellOpen(ShellVerb::Open, Utf8(reinterpret_cast<const NMLINK&>(notice).item.szUrl));
        SetResult(0);
        return true;
    }
    return false;
}

void CMelodriftDlg::OnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) == kCommandUpdateCheck) {
        const bool on = g_settings.UpdateCheck.load() == 0;
        g_settings.UpdateCheck = on ? 1 : 0;
        CheckMenuItem(GetSystemMenu(Handle(), FALSE), kCommandUpdateCheck,
                      MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    CAboutDlg about;
    about.DoModal(Handle());
}

void CMelodriftDlg::OnActivate(WPARAM state, HWND other) {
    if (LOWORD(state) == WA_INACTIVE || !m_pageMain.Handle()) return;
    // Activation from one of the program's own windows (a box just closed) offers nothing new.
    DWORD process = 0;
    if (other) GetWindowThreadProcessId(other, &process);
    const auto activation = other && process == GetCurrentProcessId()
                                ? MainPagePresenter::Activation::FromOwnWindow
                                : MainPagePresenter::Activation::FromElsewhere;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(Handle())) return;
    std::string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = Utf8(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!text.empty()) m_pageMain.Presenter().OfferClipboard(text, activation);
}

void CMelodriftDlg::OnLinksDropped(const std::string& text) {
    // On the grid's page every link is a download; elsewhere a single one is put into the
    // address box, where the user sees it before starting it.
    const bool onGrid = TabCtrl_GetCurSel(m_sheet) == kTabMulti;
    if (m_pageMain.TakeLinks(text, !onGrid)) ShowPage(kTabMain);
}

bool CMelodriftDlg::OnCloseRequest(bool ask) {
    if (m_closed) return true;
    // The user is asked before anything stops: a No leaves every job as it was.
    WindowClose close(*m_session, m_rows);
    if (const std::string question = ask ? close.Question() : std::string(); !question.empty()) {
        if (MessageBoxW(Handle(), Wide(question).c_str(), L"Melodrift",
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    m_closed = true;
    // From here the jobs' outcomes go only to their rows and the status line.
    m_pageMain.SetClosing(true);
    m_ends.SetClosing(true);
    const std::string problem = close.Finish(m_listFile);
    if (!problem.empty() && ask) {
        MessageBoxW(Handle(), Wide(problem).c_str(), L"Melodrift", MB_OK | MB_ICONWARNING);
    }
    DestroyWindow(Handle());
    return true;
}

void CMelodriftDlg::OnEndSession() {
    // The system ends the program once this returns: the jobs stop and keep their parts with
    // their notes, the converters end, and the settings are saved now.
    OnCloseRequest(false);
    SaveSettings();
    EndRunningConverters();
}

void CMelodriftDlg::OnDestroy() {
    SingleWindow::UnmarkWindow(Handle());
    if (m_dropTarget) {
        RevokeDragDrop(Handle());
        m_dropTarget->Release();
        m_dropTarget = nullptr;
    }
    m_endBoxes.SetWindow(nullptr, nullptr);
    m_tray.reset();
    m_jobBoxes->SetOwner(nullptr);
    m_thread->Detach();
    PostQuitMessage(0);
}
