/*
 * Shows the grid model in an owner-data report ListView, which stores only a row count and asks
 * for every text and colour as it paints. The view registers with the model when it is built. Each
 * row callback updates the list's count, redraws rows and carries the selection across removals.
 * The parent forwards the list's WM_NOTIFY and WM_CONTEXTMENU, and the list's window is
 * subclassed, so its timers, header drawing, painting and sizing pass through ListProc. Two timers
 * run only while needed and stop themselves: one refreshes transfer figures each second, the other
 * animates busy bars. Create must run first, and most methods do nothing while there is no window.
 */
#include "winui/grid_list_view.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "winui/dialog_window.h"
#include "winui/shell_open.h"
#include "winui/skin_paint.h"
#include "winui/win_skin.h"

namespace {

// The same id must be given to SetWindowSubclass and RemoveWindowSubclass.
constexpr UINT_PTR kSubclassId = 1;
// ListProc handles only these two timer ids and passes any other timer on to the list.
constexpr UINT_PTR kTransferTimer = 0x4d01;
constexpr UINT kTransferRefreshMs = 1000;
constexpr UINT_PTR kBusyTimer = 0x4d02;
constexpr UINT kBusyStepMs = 50;
// A bar column leaves room for a bar beside its widest text.
constexpr int kProgressBarRoom = 60;
// A title column narrower than this many average characters says too little to be useful.
constexpr int kShortestTitle = 20;
// Air around a cell's text, on both sides together.
constexpr int kCellPadding = 14;
// A bar only where the text leaves more than this beside it.
constexpr int kNarrowestBar = 10;

// Measures with whatever font is selected into dc, so callers first select the list's font.
int TextWidth(HDC dc, std::wstring_view text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Each model column as wide as the widest of its usual texts and its heading; the one without
// usual texts (the title) 0, for the width the others leave.
std::vector<int> ColumnWidths(HWND list) {
    // The list's font is selected so that widths match the drawn text. For example, a widest text
    // of 40 px beside a 55 px heading gives 55 + 14 = 69 at 96 dpi, and a bar column adds 60 to
    // its text before that comparison.
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    std::vector<int> widths;
    for (const GridColumn& column : GridColumns()) {
        if (column.widest.empty()) {
            widths.push_back(0);
            continue;
        }
        int usual = TextWidth(dc, Wide(column.widest));
        if (column.shape == CellShape::Bar) usual += DpiScaled(list, kProgressBarRoom);
        widths.push_back(std::max(TextWidth(dc, Wide(column.heading)), usual) +
                         DpiScaled(list, kCellPadding));
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return widths;
}

// Average character width times kShortestTitle; a 7 px average gives 140 px.
int ShortestTitleWidth(HWND list) {
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return metrics.tmAveCharWidth * kShortestTitle;
}

// The DC brush is a stock object, so nothing is created or deleted; the frame is one pixel wide.
void Outline(HDC dc, const RECT& area, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Positive values shrink the rectangle and negative ones grow it, as the well around a selected
// bar does.
RECT Inset(RECT area, int left, int top, int right, int bottom) {
    area.left += left;
    area.top += top;
    area.right -= right;
    area.bottom -= bottom;
    return area;
}

int Width(const RECT& area) {
    return area.right - area.left;
}

}  // namespace

// Registers before the list exists; row callbacks that come before Create find m_list null and
// return early.
GridListView::GridListView(GridModel& rows, TransferSource transfers)
    : m_rows(rows), m_transfers(std::move(transfers)) {
    // The model must outlive this view, which removes itself in the destructor.
    m_rows.AddListener(this);
}

// Both timers are killed and the subclass removed, so that the list never calls into a destroyed
// view.
GridListView::~GridListView() {
    m_rows.RemoveListener(this);
    if (m_list) {
        KillTimer(m_list, kTransferTimer);
        KillTimer(m_list, kBusyTimer);
        RemoveWindowSubclass(m_list, SubclassProc, kSubclassId);
    }
}

HWND GridListView::Create(HWND parent, const RECT& area) {
    // LVS_OWNERDATA: the list keeps only a count, and texts come from LVN_GETDISPINFOW through
    // OnNotify.
    m_list = CreateWindowExW(0, WC_LISTVIEWW, L"Downloads",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_CLIPSIBLINGS |
                                 LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                             area.left, area.top, Width(area), area.bottom - area.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)),
                             GetModuleHandleW(nullptr), nullptr);
    // Nothing below can run without the window.
    if (!m_list) return nullptr;
    SendMessageW(m_list, WM_SETFONT, SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
    // Whole rows are chosen, one at a time: Stop and Delete act on a row, not a cell.
    // The grid's lines are drawn in the skin's colour, not the list's own.
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // this rides along as the subclass data that SubclassProc casts back.
    SetWindowSubclass(m_list, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // Columns must exist before FitColumns sizes them by index, and the count must be set before
    // the timers look at the rows.
    SetColumns();
    FitColumns();
    SyncCount();
    FollowTimers();
    return m_list;
}

// Column 0 is the unnamed row-number column. Model columns follow from kFirstModelColumn at width
// 100, until FitColumns, which Create calls next, resizes them.
void GridListView::SetColumns() {
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH;
    header.pszText = const_cast<wchar_t*>(L"");
    header.cx = DpiScaled(m_list, kRowHeaderWidth);
    ListView_InsertColumn(m_list, 0, &header);
    int index = kFirstModelColumn;
    for (const GridColumn& column : GridColumns()) {
        std::wstring heading = Wide(column.heading);
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        entry.fmt = LVCFMT_LEFT;
        entry.pszText = heading.data();
        entry.cx = 100;
        ListView_InsertColumn(m_list, index++, &entry);
    }
}

// Example: the room is 600, usual widths total 520, and the shortest title is 140. Since 660 >
// 600, each width is scaled by 460/520 ≈ 0.885, and the title takes the rest, which is at least
// 140 because truncation only rounds down.
void GridListView::FitColumns() {
    if (!m_list) return;
    std::vector<int> widths = ColumnWidths(m_list);
    RECT client{};
    GetClientRect(m_list, &client);
    // The client area is what the vertical scroll bar leaves, when there is one.
    const int room = Width(client) - DpiScaled(m_list, kRowHeaderWidth);
    const int shortestTitle = ShortestTitleWidth(m_list);
    int usual = 0;
    for (const int width : widths) usual += width;
    // Where the usual texts do not fit beside a title of useful length, every other column gives
    // up the same share of its width (its text then ends in "..."), so that no scroll bar is
    // needed across.
    if (usual > 0 && usual + shortestTitle > room) {
        // Shrinks only when there is room beyond a shortest title; otherwise share is 0.
        const double share = std::max(0, room - shortestTitle) / static_cast<double>(usual);
        for (int& width : widths) width = static_cast<int>(width * share);
    }
    int rest = room;
    for (const int width : widths) rest -= width;
    // The title column is never narrower than a useful title, even when the rest falls below that.
    const int title = std::max(rest, shortestTitle);
    // The zero entry in widths marks the title column, which gets title.
    for (std::size_t column = 0; column < widths.size(); ++column)
        ListView_SetColumnWidth(m_list, static_cast<int>(column) + kFirstModelColumn,
                                widths[column] ? widths[column] : title);
}

void GridListView::Place(const RECT& area) {
    if (m_list) MoveWindow(m_list, area.left, area.top, Width(area), area.bottom - area.top, TRUE);
}

void GridListView::SyncCount() {
    // LVSICF_NOSCROLL keeps the scroll position as the count changes.
    ListView_SetItemCountEx(m_list, m_rows.RowCount(), LVSICF_NOSCROLL);
}

int GridListView::SelectedRow() const {
    if (!m_list) return -1;
    // The list allows one selection, so the first selected item is the chosen row; a number the
    // model does not have counts as none.
    const int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    return row < m_rows.RowCount() ? row : -1;
}

void GridListView::ClearSelection() {
    // Item -1 applies the state to every row.
    if (m_list) ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED);
}

// --- The model's rows changing.

void GridListView::OnRowInserted(int row) {
    // Called before Create, there is no list to update.
    if (!m_list) return;
    SyncCount();
    ListView_RedrawItems(m_list, row, row);
    // The hint of the empty grid goes.
    if (m_rows.RowCount() == 1) InvalidateRect(m_list, nullptr, TRUE);
    // A new row may be transferring or busy, which needs a timer.
    FollowTimers();
}

// Called before the model drops the row: it remembers the selected job, because row numbers shift
// and job ids do not. 0 means nothing to keep, including when the selected row is the one going.
void GridListView::OnRowRemoving(int row) {
    const int selected = SelectedRow();
    m_selectedBeforeRemoval = selected >= 0 && selected != row ? m_rows.Row(selected).job : 0;
}

void GridListView::OnRowRemoved(int) {
    if (!m_list) return;
    // The list keeps its selection by number: the chosen row keeps it under its new number.
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SyncCount();
    // When the remembered job is not found, no row is reselected.
    if (const int row = m_rows.RowOf(m_selectedBeforeRemoval); row >= 0)
        ListView_SetItemState(m_list, row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    m_selectedBeforeRemoval = 0;
    // Row numbers in the first column change for every row below, so the whole list is repainted.
    InvalidateRect(m_list, nullptr, TRUE);
}

// Only this row is redrawn; its new state may need a timer.
void GridListView::OnRowChanged(int row) {
    if (!m_list) return;
    ListView_RedrawItems(m_list, row, row);
    FollowTimers();
}

// Keeps the speed and time left of downloads under way moving, stalled ones included, which send
// no status; and busy bars moving while a download's length is unknown.
void GridListView::FollowTimers() {
    // Each flag records a running timer, so a timer is started at most once. A failed SetTimer
    // leaves its flag false, and a later call tries again.
    if (!m_list) return;
    if (m_transfers && m_rows.Transferring() && !m_transferTimer)
        m_transferTimer = SetTimer(m_list, kTransferTimer, kTransferRefreshMs, nullptr) != 0;
    if (!m_busyTimer) {
        for (int row = 0; row < m_rows.RowCount(); ++row) {
            if (m_rows.Row(row).Busy()) {
                m_busyTimer = SetTimer(m_list, kBusyTimer, kBusyStepMs, nullptr) != 0;
                break;
            }
        }
    }
}

// A transfer tick refreshes the model's figures and stops the timer once nothing is transferring
// or there is no source.
void GridListView::OnTimer(UINT_PTR id) {
    if (id == kTransferTimer) {
        if (m_transfers) m_rows.RefreshTransfers(m_transfers);
        if (!m_transfers || !m_rows.Transferring()) {
            KillTimer(m_list, kTransferTimer);
            m_transferTimer = false;
        }
        return;
    }
    // A busy tick redraws only the busy rows on screen. With top 10 and 12 rows per page, rows 10
    // to 22 qualify, and the extra row covers a partly shown bottom row, clamped to the count.
    bool busy = false;
    const int top = ListView_GetTopIndex(m_list);
    const int last = std::min(m_rows.RowCount(), top + ListView_GetCountPerPage(m_list) + 1);
    for (int row = 0; row < m_rows.RowCount(); ++row) {
        if (!m_rows.Row(row).Busy()) continue;
        busy = true;
        if (row >= top && row < last) ListView_RedrawItems(m_list, row, row);
    }
    // No busy row is left, so the timer stops until FollowTimers finds one again.
    if (!busy) {
        KillTimer(m_list, kBusyTimer);
        m_busyTimer = false;
    }
}

// --- What the list asks of its parent.

bool GridListView::OnNotify(const NMHDR& header, LRESULT& result) {
    // Only the list's own notifications are taken. Its header notifies the list, its parent, so
    // header drawing is handled in ListProc.
    if (!m_list || header.hwndFrom != m_list) return false;
    switch (header.code) {
        case LVN_GETDISPINFOW:
            // The list reads results back from the same structure, hence the const_cast.
            OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
            result = 0;
            return true;
        case NM_CUSTOMDRAW:
            result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
            return true;
        case NM_DBLCLK: {
            const int row = reinterpret_cast<const NMITEMACTIVATE*>(&header)->iItem;
            // The model decides whether the clicked row, -1 below the rows, has a file to open.
            if (m_rows.CanOpenFile(row)) OpenRowFile(row);
            result = 0;
            return true;
        }
        default:
            return false;
    }
}

void GridListView::OnGetDispInfo(NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    // Only text is supplied, and only when the list gave a buffer to copy into.
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    const int row = item.iItem;
    if (row < 0 || row >= m_rows.RowCount()) {
        item.pszText[0] = L'\0';
        return;
    }
    // Subitem 0 shows the 1-based row number, so row 0 shows "1", and subitem 3 shows model column
    // 2. m_text holds the string while it is copied.
    m_text = item.iSubItem < kFirstModelColumn
                 ? std::to_wstring(row + 1)
                 : Wide(m_rows.Text(row, item.iSubItem - kFirstModelColumn));
    // lstrcpynW truncates to cchTextMax and always ends the text.
    lstrcpynW(item.pszText, m_text.c_str(), item.cchTextMax);
}

LRESULT GridListView::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    WinSkin& skin = WinSkin::Current();
    switch (draw.nmcd.dwDrawStage) {
        // Asking for item, subitem and post-paint notifications lets the skin colour each cell and
        // draw grid lines over the finished row.
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            // The row's colours are the skin's, the chosen row's too.
            draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
            return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPOSTPAINT:
            DrawRowLines(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec));
            return CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            const int row = static_cast<int>(draw.nmcd.dwItemSpec);
            if (row < 0 || row >= m_rows.RowCount()) return CDRF_DODEFAULT;
            // The selection is read from the list, because uItemState was cleared above.
            const bool selected =
                (ListView_GetItemState(m_list, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
            draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
            // The row-number cell takes button colours, like a heading.
            if (draw.iSubItem < kFirstModelColumn) {
                draw.clrTextBk = skin.Colour(SkinColour::Button, COLOR_BTNFACE);
                draw.clrText = skin.Colour(SkinColour::ButtonText, COLOR_BTNTEXT);
                return CDRF_NEWFONT;
            }
            const int column = draw.iSubItem - kFirstModelColumn;
            // A bar cell is drawn entirely here; CDRF_SKIPDEFAULT keeps the list from drawing its
            // text on top.
            if (GridColumns()[static_cast<std::size_t>(column)].shape == CellShape::Bar) {
                RECT cell{};
                ListView_GetSubItemRect(m_list, row, draw.iSubItem, LVIR_BOUNDS, &cell);
                DrawProgressCell(draw.nmcd.hdc, row, cell, selected);
                return CDRF_SKIPDEFAULT;
            }
            draw.clrTextBk = selected ? skin.Colour(SkinColour::Highlight, COLOR_HIGHLIGHT)
                                      : skin.Colour(SkinColour::Base, COLOR_WINDOW);
            if (selected)
                draw.clrText = skin.Colour(SkinColour::HighlightedText, COLOR_HIGHLIGHTTEXT);
            else if (m_rows.Row(row).ended)
                draw.clrText = skin.Colour(SkinColour::FinishedText, COLOR_GRAYTEXT);
            else
                draw.clrText = skin.Colour(SkinColour::Text, COLOR_WINDOWTEXT);
            // CDRF_NEWFONT makes the list use the colours just set.
            return CDRF_NEWFONT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// Fills the cell, then draws one of three things: for an ended row, its mark; for a busy row, a
// moving block across the whole cell; otherwise, the percent text with a bar to its right.
void GridListView::DrawProgressCell(HDC dc, int row, const RECT& cell, bool selected) {
    WinSkin& skin = WinSkin::Current();
    const GridRow& shown = m_rows.Row(row);
    const COLORREF base = skin.Colour(SkinColour::Base, COLOR_WINDOW);
    const COLORREF background =
        selected ? skin.Colour(SkinColour::Highlight, COLOR_HIGHLIGHT) : base;
    const COLORREF text = selected ? skin.Colour(SkinColour::HighlightedText, COLOR_HIGHLIGHTTEXT)
                                   : skin.Colour(SkinColour::Text, COLOR_WINDOWTEXT);
    SkinFill(dc, cell, background);
    SetBkMode(dc, TRANSPARENT);
    RECT textRect = Inset(cell, 2, 0, 2, 0);
    constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;

    if (shown.state != RowState::Running) {
        // An ended row: its mark alone, in its state's colour.
        SetTextColor(dc, ToColorRef(EndMarkColour(shown.state, FromColorRef(background))));
        const std::wstring mark = Wide(EndMark(shown.state));
        DrawTextW(dc, mark.c_str(), static_cast<int>(mark.size()), &textRect,
                  kTextFormat | DT_END_ELLIPSIS);
        return;
    }

    const COLORREF frameColour = skin.Colour(SkinColour::GridLine, COLOR_BTNSHADOW);
    const COLORREF fillColour = skin.Colour(SkinColour::Highlight, COLOR_HIGHLIGHT);
    RECT frame{};
    const std::wstring figure = Wide(PercentCellText(shown));
    if (shown.Busy()) {
        // A busy row shows no figure, so the frame takes the cell less 4 px on each side.
        frame = Inset(cell, 4, 4, 4, 4);
    } else {
        SetTextColor(dc, text);
        DrawTextW(dc, figure.c_str(), static_cast<int>(figure.size()), &textRect, kTextFormat);
        frame = textRect;
        frame.left += TextWidth(dc, figure);
        frame = Inset(frame, 2, 4, 2, 4);
    }
    // No bar is drawn when 10 px or less would remain for it, or no height.
    if (Width(frame) <= kNarrowestBar || frame.bottom <= frame.top) return;
    // On a chosen row the bar sits on its own well of the row's usual colour, outlined in the
    // selection's text colour: the bar is the selection's colour.
    if (selected) {
        // The well extends 2 px beyond the frame on every side.
        const RECT well = Inset(frame, -2, -2, -2, -2);
        SkinFill(dc, well, base);
        Outline(dc, well, text);
    }
    const SkinPictures& pictures = skin.Pictures();
    // Pictures are used only when both exist; otherwise the frame is a plain outline with a colour
    // fill.
    const bool pictured =
        pictures.Has(SkinImage::ProgressFrame) && pictures.Has(SkinImage::ProgressFill);
    if (pictured)
        pictures.Draw(dc, SkinImage::ProgressFrame, frame);
    else
        Outline(dc, frame, frameColour);
    const RECT inside = Inset(frame, 1, 1, 1, 1);
    if (Width(inside) <= 0) return;
    RECT filled = inside;
    if (shown.Busy()) {
        // A block that runs through the frame again and again.
        const int block = std::max(8, Width(inside) / 4);
        const int span = Width(inside) + block;
        const int at = static_cast<int>(GetTickCount() / 8 % static_cast<DWORD>(span)) - block;
        filled.left = inside.left + std::max(0, at);
        filled.right = inside.left + std::min(Width(inside), at + block);
    } else {
        // Percent is clamped to 0..100: 37% of a 100 px inside fills 37 px.
        filled.right = inside.left + Width(inside) * std::clamp(shown.percent, 0, 100) / 100;
    }
    // 0% fills nothing, and neither does a block outside the frame.
    if (filled.right <= filled.left) return;
    if (pictured)
        pictures.Draw(dc, SkinImage::ProgressFill, filled);
    else
        SkinFill(dc, filled, fillColour);
}

// After the list paints a row, draws a 1 px line along its bottom and at the right edge of each
// column, in the grid-line colour.
void GridListView::DrawRowLines(HDC dc, int row) {
    RECT bounds{};
    if (!ListView_GetItemRect(m_list, row, &bounds, LVIR_BOUNDS)) return;
    const COLORREF line = WinSkin::Current().Colour(SkinColour::GridLine, COLOR_BTNSHADOW);
    RECT bottom = bounds;
    bottom.top = bottom.bottom - 1;
    SkinFill(dc, bottom, line);
    HWND header = ListView_GetHeader(m_list);
    const int columns = Header_GetItemCount(header);
    for (int column = 0; column < columns; ++column) {
        RECT cell{};
        if (!ListView_GetSubItemRect(m_list, row, column, LVIR_BOUNDS, &cell)) continue;
        // Subitem 0's bounds are the whole row's: its own right edge is its column's width.
        const int right =
            column == 0 ? bounds.left + ListView_GetColumnWidth(m_list, 0) : cell.right;
        const RECT edge{right - 1, bounds.top, right, bounds.bottom};
        SkinFill(dc, edge, line);
    }
}

// Every header section is painted by hand: a face, the skin's picture, right and bottom lines, and
// the heading text read back from the header.
LRESULT GridListView::OnHeaderDraw(NMCUSTOMDRAW& draw) {
    WinSkin& skin = WinSkin::Current();
    switch (draw.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: {
            const COLORREF face = skin.Colour(SkinColour::Button, COLOR_BTNFACE);
            SkinFill(draw.hdc, draw.rc, face);
            skin.Pictures().Draw(draw.hdc, SkinImage::HeaderSection, draw.rc);
            RECT edge = draw.rc;
            edge.left = edge.right - 1;
            SkinFill(draw.hdc, edge, skin.Colour(SkinColour::GridLine, COLOR_BTNSHADOW));
            edge = draw.rc;
            edge.top = edge.bottom - 1;
            SkinFill(draw.hdc, edge, skin.Colour(SkinColour::GridLine, COLOR_BTNSHADOW));
            // Headings longer than this buffer are cut short when read.
            wchar_t heading[64] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = heading;
            item.cchTextMax = static_cast<int>(std::size(heading));
            Header_GetItem(draw.hdr.hwndFrom, static_cast<int>(draw.dwItemSpec), &item);
            SetBkMode(draw.hdc, TRANSPARENT);
            SetTextColor(draw.hdc, skin.Colour(SkinColour::ButtonText, COLOR_BTNTEXT));
            RECT textRect = Inset(draw.rc, 6, 0, 4, 0);
            DrawTextW(draw.hdc, heading, -1, &textRect,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            // The header itself then draws nothing.
            return CDRF_SKIPDEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

// The hint area starts below the header, whose height comes from its window rectangle, and is
// inset by 8 px.
void GridListView::PaintEmptyHint(HDC dc) {
    RECT area{};
    GetClientRect(m_list, &area);
    if (HWND header = ListView_GetHeader(m_list)) {
        RECT headerRect{};
        GetWindowRect(header, &headerRect);
        area.top += headerRect.bottom - headerRect.top;
    }
    area = Inset(area, 8, 8, 8, 8);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_list, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    // A hint is meant to be read: the placeholder colour (the skin has none: the system's grey
    // text), pulled toward the text's colour where it would stand out less than ordinary text
    // must (WCAG's 4.5:1).
    constexpr double kHintContrast = 4.5;
    WinSkin& skin = WinSkin::Current();
    const skin::Argb base[] = {FromColorRef(skin.Colour(SkinColour::Base, COLOR_WINDOW))};
    SetTextColor(dc, ToColorRef(skin::Legible(
                         FromColorRef(skin.Colour(SkinColour::PlaceholderText, COLOR_GRAYTEXT)),
                         FromColorRef(skin.Colour(SkinColour::Text, COLOR_WINDOWTEXT)), base,
                         kHintContrast)));
    const std::wstring hint = Wide(kEmptyGridHint);
    // Centred as a block of wrapped lines.
    RECT measured = area;
    DrawTextW(dc, hint.c_str(), -1, &measured,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    const int height = measured.bottom - measured.top;
    area.top += std::max<LONG>(0, (area.bottom - area.top - height) / 2);
    DrawTextW(dc, hint.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    // Restores the DC's font, since the DC comes from GetDC.
    SelectObject(dc, old);
}

// --- The row menu and its actions.

void GridListView::OnContextMenu(POINT screen) {
    int row = -1;
    // From the keyboard, the menu opens at the bottom of the chosen row, just past the number
    // column, or at the list's top-left corner when no row is chosen.
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard: the chosen row's menu, at its left edge.
        row = SelectedRow();
        RECT place{};
        if (row >= 0 && ListView_GetItemRect(m_list, row, &place, LVIR_BOUNDS))
            screen = {place.left + DpiScaled(m_list, kRowHeaderWidth), place.bottom};
        else
            screen = {0, 0};
        ClientToScreen(m_list, &screen);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = screen;
        ScreenToClient(m_list, &hit.pt);
        // A right-clicked row becomes the only chosen row before its menu opens; a point below the
        // rows gives -1.
        row = ListView_HitTest(m_list, &hit);
        if (row >= m_rows.RowCount()) row = -1;
        if (row >= 0) {
            ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED);
            ListView_SetItemState(m_list, row, LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    RunRowMenu(row, screen);
}

int GridListView::RunRowMenu(int row, POINT screen) {
    // What is enabled is decided by the model when the menu opens.
    const RowMenuState state = m_rows.Menu(row);
    HMENU menu = CreatePopupMenu();
    const auto add = [menu](int command, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED),
                    static_cast<UINT_PTR>(command), text);
    };
    add(kCommandStop, L"Stop", state.stop);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kCommandOpenFile, L"Open file", state.openFile);
    add(kCommandOpenFolder, L"Open folder", state.openFolder);
    add(kCommandCopyAddress, L"Copy address", state.copyAddress);
    add(kCommandDownloadAgain, L"Download again", state.downloadAgain);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kCommandRemoveFinished, L"Remove finished rows", state.removeFinished);
    // The row is found again when chosen: rows above it may have gone meanwhile.
    const JobId job = row >= 0 && row < m_rows.RowCount() ? m_rows.Row(row).job : 0;
    // TPM_RETURNCMD returns the chosen id, or 0 when dismissed, instead of posting WM_COMMAND;
    // TPM_NONOTIFY sends no menu notifications.
    const int command =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                        screen.x, screen.y, 0, m_list, nullptr));
    DestroyMenu(menu);
    // Is -1 when the job's row is gone or there was none; the model's actions then get -1. "Remove
    // finished rows" ignores the row.
    const int now = m_rows.RowOf(job);
    switch (command) {
        case kCommandStop:
            m_rows.Stop(now);
            break;
        case kCommandOpenFile:
            OpenRowFile(now);
            break;
        case kCommandOpenFolder:
            OpenRowFolder(now);
            break;
        case kCommandCopyAddress:
            CopyRowAddress(now);
            break;
        case kCommandDownloadAgain:
            m_rows.DownloadAgain(now);
            break;
        case kCommandRemoveFinished:
            m_rows.RemoveFinished();
            break;
        default:
            break;
    }
    return command;
}

void GridListView::OpenRowFile(int row) {
    // Nothing happens when the model has no file for the row.
    if (const std::optional<std::string> file = m_rows.FileToOpen(row))
        ShellOpen(ShellVerb::OpenFile, *file, m_list);
}

void GridListView::OpenRowFolder(int row) {
    if (const std::optional<std::string> folder = m_rows.FolderToOpen(row))
        ShellOpen(ShellVerb::Explore, *folder, m_list);
}

void GridListView::CopyRowAddress(int row) {
    const std::optional<std::string> url = m_rows.AddressToCopy(row);
    // If the clipboard cannot be opened, nothing changes.
    if (!url || !OpenClipboard(m_list)) return;
    const std::wstring text = Wide(*url);
    // The size includes the terminating null that CF_UNICODETEXT needs.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard is emptied first, so a failed allocation leaves it empty.
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(memory)) {
            std::memcpy(data, text.c_str(), bytes);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the memory; on failure it is freed
            // here.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// --- The list's own messages.

LRESULT GridListView::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            // Timers with other ids go on to the list.
            if (wParam == kTransferTimer || wParam == kBusyTimer) {
                OnTimer(wParam);
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            OnContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The header's parent is the list, so its custom-draw notifications arrive here.
            if (header->code == NM_CUSTOMDRAW && header->hwndFrom == ListView_GetHeader(window))
                return OnHeaderDraw(*reinterpret_cast<NMCUSTOMDRAW*>(lParam));
            break;
        }
        case WM_PAINT: {
            // The skin's colours, which a new tint changes, before every painting.
            WinSkin& skin = WinSkin::Current();
            const COLORREF base = skin.Colour(SkinColour::Base, COLOR_WINDOW);
            // Colours are set only when the skin's base has changed, so a repaint does not trigger
            // another.
            if (ListView_GetBkColor(window) != base) {
                ListView_SetBkColor(window, base);
                ListView_SetTextBkColor(window, base);
            }
            // The hint is drawn after the list's own painting, on top of the empty list.
            const LRESULT painted = DefSubclassProc(window, message, wParam, lParam);
            if (m_rows.RowCount() == 0) {
                HDC dc = GetDC(window);
                PaintEmptyHint(dc);
                ReleaseDC(window, dc);
            }
            return painted;
        }
        case WM_SIZE: {
            // Also when a scroll bar comes or goes: the title column takes what is left.
            const LRESULT sized = DefSubclassProc(window, message, wParam, lParam);
            // Runs after the default handling, so that FitColumns reads the new client width.
            FitColumns();
            // The centred hint must be drawn again for the new size.
            if (m_rows.RowCount() == 0) InvalidateRect(window, nullptr, TRUE);
            return sized;
        }
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK GridListView::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self) {
    // self is the this pointer that Create gave SetWindowSubclass.
    return reinterpret_cast<GridListView*>(self)->ListProc(window, message, wParam, lParam);
}
