/*
 * Implements the Multiple Downloading page. WM_INITDIALOG widens the buttons to their captions and
 * makes the grid in the area below them, and each WM_SIZE moves the grid to that area again.
 * Clicks on Stop and Delete go to the grid model with the grid's selected row, and Add links goes
 * to the model with the dialog's text. Open goes to whatever callback the owner set. The grid's
 * notifications are answered by the grid itself, and its reply becomes the page's message result.
 */
#include "winui/multiple_down_page.h"

#include <algorithm>
#include <utility>

#include "winui/add_links_dialog.h"
#include "winui/resource.h"
#include "winui/sheet.h"
#include "winui/win_skin.h"

namespace {

constexpr int kGapBelowButtons = 6;
constexpr int kButtonPadding = 8;

// Measures the caption in the button's own font. The font is selected into the DC first because a
// fresh DC holds the system font, and the old object is put back before the DC is released.
int CaptionWidth(HWND button) {
    const std::wstring caption = Wide(WindowText(button));
    HDC dc = GetDC(button);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    return size.cx;
}

RECT ChildPlace(HWND child, HWND parent) {
    RECT place{};
    GetWindowRect(child, &place);
    // Maps the rectangle's two corners, taken as two POINTs, from screen to parent client
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

}  // namespace

MultipleDownPage::MultipleDownPage(GridModel& rows, TransferOf transfer)
    : m_rows(rows), m_grid(rows, std::move(transfer)) {}

HWND MultipleDownPage::Create(HWND parent) {
    return DialogWindow::Create(IDD_MULTI_PAGE, parent);
}

void MultipleDownPage::OnSetActive() {
    g_nLastDownloadPage = kTabMulti;
}

bool MultipleDownPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return true;
        case WM_COMMAND:
            // Only clicks are handled; any other notification from a control is left unhandled.
            if (HIWORD(wParam) != BN_CLICKED) return false;
            switch (LOWORD(wParam)) {
                case IDC_STOP:
                    OnStopRow();
                    return true;
                case IDC_DELETE:
                    OnDeleteRow();
                    return true;
                case IDC_OPEN_MULTI:
                    OnOpenFolder();
                    return true;
                case IDC_ADD_LINKS:
                    OnAddLinks();
                    return true;
                default:
                    return false;
            }
        case WM_NOTIFY: {
            LRESULT result = 0;
            // The grid decides whether the notice is its own; SetResult passes its reply on as the
            // dialog's message result.
            if (!m_grid.OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return false;
            SetResult(result);
            return true;
        }
        case WM_SIZE:
            // The grid follows every resize of the page, so it always fills the area below the
            // buttons.
            m_grid.Place(GridArea());
            return true;
        default:
            return false;
    }
}

void MultipleDownPage::OnInitDialog() {
    // The grid is made here, so rows can be added before the tab is first shown.
    SizeButtonsToCaptions();
    m_grid.Create(Handle(), GridArea());
}

void MultipleDownPage::SizeButtonsToCaptions() {
    // Never narrower than the template has them: sizing only makes room for a longer caption.
    for (const int id : {IDC_STOP, IDC_OPEN_MULTI, IDC_DELETE, IDC_ADD_LINKS}) {
        HWND button = Item(id);
        // A button missing from the template is skipped.
        if (!button) continue;
        const RECT place = ChildPlace(button, Handle());
        // For example, a 75-pixel template button with a 90-pixel caption at 96 DPI becomes 90 +
        // 2·8 = 106 wide. A 40-pixel caption keeps the 75. Only the size changes; the position
        // stays as in the template.
        const int width = std::max<int>(
            place.right - place.left, CaptionWidth(button) + 2 * DpiScaled(button, kButtonPadding));
        SetWindowPos(button, nullptr, 0, 0, width, place.bottom - place.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The page's client area below the buttons, 6 pixels under the Stop button.
RECT MultipleDownPage::GridArea() const {
    RECT area{};
    GetClientRect(Handle(), &area);
    // Without a Stop button the grid takes the whole client area.
    if (HWND stop = Item(IDC_STOP))
        area.top = ChildPlace(stop, Handle()).bottom + DpiScaled(stop, kGapBelowButtons);
    // On a page shorter than the buttons, this gives an empty area rather than a negative height.
    area.bottom = std::max(area.bottom, area.top);
    return area;
}

void MultipleDownPage::OnStopRow() {
    // Whatever SelectedRow returns, including no selection, is passed on; the model decides what
    // it stops.
    m_rows.Stop(m_grid.SelectedRow());
}

void MultipleDownPage::OnDeleteRow() {
    m_rows.Delete(m_grid.SelectedRow());
    // The row below moves up into the place, not chosen: a second Delete removes nothing the
    // user did not pick.
    m_grid.ClearSelection();
}

void MultipleDownPage::OnOpenFolder() {
    // Does nothing while the owner has set no callback.
    if (onOpenFolder) onOpenFolder();
}

void MultipleDownPage::OnAddLinks() {
    AddLinksDialog dialog;
    // The dialog gives no value when it is cancelled; links are added only when it returns some.
    if (const std::optional<std::string> links = dialog.Run(Handle())) m_rows.AddLinks(*links);
}
