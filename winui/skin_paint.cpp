/*
 * Paints common controls in the current skin's pictures and colours. Push buttons and trackbars
 * are drawn through NM_CUSTOMDRAW, which SkinCustomDraw answers. The tab control gets a subclass
 * that paints it whole off screen. Group boxes and progress bars get a subclass installed by
 * SkinChildren when a dialog's WM_INITDIALOG passes through SkinDialogMessage. SkinDialogMessage
 * also answers the dialog's colour and erase messages, and it returns false for anything the
 * dialog must handle itself. Each subclass removes itself on WM_NCDESTROY.
 */
#include "winui/skin_paint.h"

#include <algorithm>
#include <string>
#include <vector>

#include "winui/win_skin.h"

namespace {

bool IsClass(HWND window, const wchar_t* name) {
    // Longer class names are cut at 31 characters. On failure the buffer stays empty and matches
    // nothing; the comparison ignores case.
    wchar_t found[32] = {};
    GetClassNameW(window, found, static_cast<int>(std::size(found)));
    return lstrcmpiW(found, name) == 0;
}

bool IsPushButton(HWND window) {
    // Check boxes, radio buttons and group boxes share the Button class, so the style's button
    // type tells a push button apart.
    const auto kind = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & BS_TYPEMASK;
    return IsClass(window, WC_BUTTONW) && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

LRESULT DrawButton(NMCUSTOMDRAW& draw) {
    // The whole button is drawn at the prepaint stage; later stages are left to the default.
    if (draw.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
    WinSkin& skin = WinSkin::Current();
    const SkinPictures& pictures = skin.Pictures();
    HWND button = draw.hdr.hwndFrom;
    const bool disabled = (draw.uItemState & CDIS_DISABLED) != 0 || !IsWindowEnabled(button);
    const bool pressed = (draw.uItemState & CDIS_SELECTED) != 0;
    const bool hot = (draw.uItemState & CDIS_HOT) != 0;
    // Disabled wins over pressed, pressed over hot, and hot over normal.
    const SkinImage face = disabled  ? SkinImage::ButtonDisabled
                           : pressed ? SkinImage::ButtonPressed
                           : hot     ? SkinImage::ButtonHot
                                     : SkinImage::ButtonNormal;
    // If the skin has no picture for this face, the system draws the button as usual.
    if (!pictures.Has(face)) return CDRF_DODEFAULT;
    // The rounded corners show the window behind.
    SkinFill(draw.hdc, draw.rc, skin.Colour(SkinColour::Window, COLOR_BTNFACE));
    pictures.Draw(draw.hdc, face, draw.rc);

    wchar_t caption[128] = {};
    GetWindowTextW(button, caption, static_cast<int>(std::size(caption)));
    RECT text = draw.rc;
    // A pressed button's caption moves down and right by one pixel.
    if (pressed) OffsetRect(&text, 1, 1);
    SetBkMode(draw.hdc, TRANSPARENT);
    SetTextColor(draw.hdc, disabled ? skin.Colour(SkinColour::DisabledText, COLOR_GRAYTEXT)
                                    : skin.Colour(SkinColour::ButtonText, COLOR_BTNTEXT));
    // The ampersand is always consumed; its underline shows only when the window's UI state does
    // not hide keyboard cues.
    const bool cues = (SendMessageW(button, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) == 0;
    DrawTextW(draw.hdc, caption, -1, &text,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | (cues ? 0 : DT_HIDEPREFIX));

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE));
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON || (draw.uItemState & CDIS_FOCUS)) {
        // The default button and the focused one carry a ring in the selection's colour.
        RECT ring = draw.rc;
        // The ring sits two pixels inside the button's edge.
        InflateRect(&ring, -2, -2);
        SetDCBrushColor(draw.hdc, skin.Colour(SkinColour::Highlight, COLOR_HIGHLIGHT));
        FrameRect(draw.hdc, &ring, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
    // Nothing of the system's own button drawing remains.
    return CDRF_SKIPDEFAULT;
}

LRESULT DrawTrackbar(NMCUSTOMDRAW& draw) {
    WinSkin& skin = WinSkin::Current();
    const SkinPictures& pictures = skin.Pictures();
    switch (draw.dwDrawStage) {
        case CDDS_PREPAINT:
            // Without a groove picture the whole trackbar keeps its default look; with one, each
            // part comes back as a separate item stage.
            return pictures.Has(SkinImage::SliderGroove) ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        case CDDS_ITEMPREPAINT:
            break;
        default:
            return CDRF_DODEFAULT;
    }
    HWND slider = draw.hdr.hwndFrom;
    switch (draw.dwItemSpec) {
        case TBCD_CHANNEL: {
            // The groove, filled up to the thumb.
            RECT groove = draw.rc;
            // The picture's height is centred on the channel rectangle's middle. For example, with
            // top 10, bottom 30 and a picture height of 4, the groove runs from 18 to 22.
            const int middle = (groove.top + groove.bottom) / 2;
            const int height = pictures.Size(SkinImage::SliderGroove).cy;
            groove.top = middle - height / 2;
            groove.bottom = groove.top + height;
            pictures.Draw(draw.hdc, SkinImage::SliderGroove, groove);
            RECT thumb{};
            SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
            RECT filled = groove;
            // The fill ends at the thumb's centre, clamped into the groove. A thumb spanning 40 to
            // 50 fills up to 45.
            filled.right =
                std::clamp<LONG>((thumb.left + thumb.right) / 2, groove.left, groove.right);
            pictures.Draw(draw.hdc, SkinImage::SliderFill, filled);
            return CDRF_SKIPDEFAULT;
        }
        case TBCD_THUMB: {
            // The thumb shows as hot while hovered or dragged, and also whenever the slider has
            // the keyboard focus.
            const bool hot =
                (draw.uItemState & (CDIS_HOT | CDIS_SELECTED)) != 0 || GetFocus() == slider;
            const SkinImage thumb = hot ? SkinImage::SliderThumbHot : SkinImage::SliderThumb;
            const SIZE size = pictures.Size(thumb);
            // The thumb picture keeps its own size, centred in the rectangle the control gives the
            // thumb.
            const int x = (draw.rc.left + draw.rc.right - size.cx) / 2;
            const int y = (draw.rc.top + draw.rc.bottom - size.cy) / 2;
            const RECT place{x, y, x + size.cx, y + size.cy};
            pictures.Draw(draw.hdc, thumb, place);
            return CDRF_SKIPDEFAULT;
        }
        default:
            return CDRF_SKIPDEFAULT;  // no tick marks
    }
}

void PaintTabs(HWND tabs, HDC dc) {
    WinSkin& skin = WinSkin::Current();
    const SkinPictures& pictures = skin.Pictures();
    RECT client{};
    GetClientRect(tabs, &client);
    // The whole client area is filled first, so the space beside the last tab shows the window
    // colour.
    SkinFill(dc, client, skin.Colour(SkinColour::Window, COLOR_BTNFACE));
    RECT pane = client;
    // With FALSE, the client rectangle becomes the display area the pages sit in.
    TabCtrl_AdjustRect(tabs, FALSE, &pane);
    // The pane's frame just outside the page area, as the control would draw it.
    InflateRect(&pane, 4, 4);
    pictures.Draw(dc, SkinImage::TabPane, pane);

    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tabs, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    const int selected = TabCtrl_GetCurSel(tabs);
    // Marks cycle through the skin's tab colours by index. With two colours, the third tab takes
    // the first again, and with none no mark is drawn.
    const std::vector<skin::Argb>& colours = skin.TabColours();
    const int count = TabCtrl_GetItemCount(tabs);
    for (int index = 0; index < count; ++index) {
        RECT place{};
        // A tab whose rectangle cannot be read is not drawn.
        if (!TabCtrl_GetItemRect(tabs, index, &place)) continue;
        const bool chosen = index == selected;
        // The chosen tab stands a little higher and reaches into the pane.
        if (chosen) {
            InflateRect(&place, 2, 0);
            place.top -= 2;
            place.bottom += 1;
        }
        pictures.Draw(dc, chosen ? SkinImage::TabSelected : SkinImage::Tab, place);
        if (!colours.empty()) {
            RECT mark = place;
            InflateRect(&mark, -3, 0);
            mark.top += 1;
            // The coloured strip is inset three pixels from each side; it is three pixels tall on
            // the chosen tab and two on the others.
            mark.bottom = mark.top + (chosen ? 3 : 2);
            SkinFill(dc, mark,
                     ToColorRef(colours[static_cast<std::size_t>(index) % colours.size()]));
        }
        wchar_t caption[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        // Captions longer than 63 characters are cut.
        item.cchTextMax = static_cast<int>(std::size(caption));
        TabCtrl_GetItem(tabs, index, &item);
        SetTextColor(dc, chosen ? skin.Colour(SkinColour::WindowText, COLOR_BTNTEXT)
                                : skin.Colour(SkinColour::ButtonText, COLOR_BTNTEXT));
        RECT text = place;
        text.top += 2;
        // DT_NOPREFIX shows an ampersand in a tab caption as it is.
        DrawTextW(dc, caption, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        // The focus rectangle appears only on the chosen tab and only while the tab control has
        // the focus.
        if (chosen && GetFocus() == tabs) {
            InflateRect(&text, -3, -2);
            DrawFocusRect(dc, &text);
        }
    }
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK TabProc(HWND tabs, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                         DWORD_PTR) {
    switch (message) {
        case WM_ERASEBKGND:
            // Erasing is skipped because the paint below covers every pixel of the client area.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(tabs, &paint);
            RECT client{};
            GetClientRect(tabs, &client);
            // Drawn off screen first, so that a new tint or a tab change does not flicker.
            HDC buffer = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
            HGDIOBJ old = SelectObject(buffer, bitmap);
            PaintTabs(tabs, buffer);
            BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
            SelectObject(buffer, old);
            DeleteObject(bitmap);
            DeleteDC(buffer);
            EndPaint(tabs, &paint);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // A focus change repaints so the focus rectangle appears or goes; the message still
            // reaches the default handling.
            InvalidateRect(tabs, nullptr, FALSE);
            break;
        case WM_NCDESTROY:
            // The subclass id 0 matches the one SkinTabControl installs.
            RemoveWindowSubclass(tabs, TabProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(tabs, message, wParam, lParam);
}

// A group box: its frame from the skin's picture, its caption in the window's text colour on the
// window's colour. Inside, the controls it groups show as they are.
void PaintGroupBox(HWND group, HDC dc) {
    WinSkin& skin = WinSkin::Current();
    RECT client{};
    GetClientRect(group, &client);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(group, WM_GETFONT, 0, 0)));
    wchar_t caption[128] = {};
    const int length = GetWindowTextW(group, caption, static_cast<int>(std::size(caption)));
    SIZE text{};
    // The height of "M" gives the font's line height. The frame starts half a line down, so the
    // caption sits across its top edge.
    GetTextExtentPoint32W(dc, L"M", 1, &text);
    RECT frame = client;
    frame.top += text.cy / 2;
    skin.Pictures().Draw(dc, SkinImage::GroupFrame, frame, false);
    if (length > 0) {
        GetTextExtentPoint32W(dc, caption, length, &text);
        constexpr int kIndent = 8;
        constexpr int kGap = 3;
        // The caption box starts 8 pixels in and is 3 pixels wider than the text on each side.
        RECT place{client.left + kIndent, client.top, client.left + kIndent + text.cx + 2 * kGap,
                   client.top + text.cy};
        // This fill covers the frame line behind the caption.
        SkinFill(dc, place, skin.Colour(SkinColour::Window, COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, skin.Colour(SkinColour::WindowText, COLOR_WINDOWTEXT));
        DrawTextW(dc, caption, length, &place, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    SelectObject(dc, oldFont);
}

// A progress bar: the skin's frame and fill; a marquee runs a block through the frame.
void PaintProgress(HWND bar, HDC dc) {
    WinSkin& skin = WinSkin::Current();
    const SkinPictures& pictures = skin.Pictures();
    RECT client{};
    GetClientRect(bar, &client);
    SkinFill(dc, client, skin.Colour(SkinColour::Base, COLOR_WINDOW));
    pictures.Draw(dc, SkinImage::ProgressFrame, client);
    RECT inside = client;
    InflateRect(&inside, -2, -2);
    const int width = inside.right - inside.left;
    // A bar with no room inside its frame shows only the frame.
    if (width <= 0) return;
    RECT filled = inside;
    if (GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) {
        // The block is a quarter of the width, but at least 8 pixels. It moves one pixel every 8
        // ms over a cycle of width plus block, starting at minus block, so it slides in from the
        // left. For example, with a width of 100 the block is 25; at a tick of 800, 100 % 125
        // gives 100, so at = 75 and the fill spans 75 to 100.
        const int block = std::max(8, width / 4);
        const int at =
            static_cast<int>(GetTickCount() / 8 % static_cast<DWORD>(width + block)) - block;
        filled.left = inside.left + std::max(0, at);
        filled.right = inside.left + std::min(width, at + block);
    } else {
        // PBM_GETRANGE with TRUE returns the low limit and with FALSE the high limit.
        const auto low = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
        const auto high = static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        const auto position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        // An empty or inverted range shows no fill.
        if (high <= low) return;
        // For example, a width of 200, a range of 0 to 100 and a position of 30 give 60 pixels.
        // The clamp keeps an out-of-range position inside the bar.
        filled.right =
            inside.left + MulDiv(width, std::clamp(position, low, high) - low, high - low);
    }
    if (filled.right > filled.left) pictures.Draw(dc, SkinImage::ProgressFill, filled);
}

// These subclass ids tell PaintedProc which control kind it is painting and which subclass to
// remove.
constexpr UINT_PTR kGroupBox = 1;
constexpr UINT_PTR kProgress = 2;

LRESULT CALLBACK PaintedProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                             UINT_PTR kind, DWORD_PTR) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(control, &paint);
            if (kind == kGroupBox)
                PaintGroupBox(control, dc);
            else
                PaintProgress(control, dc);
            EndPaint(control, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case PBM_SETPOS:
        case PBM_DELTAPOS:
        case PBM_STEPIT:
        case PBM_SETRANGE32: {
            // A progress bar also repaints when told its new position.
            const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
            if (kind == kProgress) InvalidateRect(control, nullptr, FALSE);
            return result;
        }
        case WM_NCDESTROY:
            // Removes the subclass under the same id it was installed with.
            RemoveWindowSubclass(control, PaintedProc, kind);
            break;
        default:
            break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

// The group boxes and progress bars of a dialog, painted by the skin from now on.
void SkinChildren(HWND dialog) {
    // Only direct children are visited; controls inside another child window are not skinned.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // The style is read for every child, but its button type is used only together with the
        // Button class check.
        const auto kind = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE)) & BS_TYPEMASK;
        if (IsClass(child, WC_BUTTONW) && kind == BS_GROUPBOX)
            SetWindowSubclass(child, PaintedProc, kGroupBox, 0);
        else if (IsClass(child, PROGRESS_CLASSW))
            SetWindowSubclass(child, PaintedProc, kProgress, 0);
    }
}

}  // namespace

void SkinTabControl(HWND tabs) {
    // The subclass is removed by TabProc itself when the control is destroyed.
    SetWindowSubclass(tabs, TabProc, 0, 0);
}

void SkinFill(HDC dc, const RECT& area, COLORREF colour) {
    // The stock DC brush takes the colour, so no brush is created or deleted; the DC keeps that
    // brush colour afterwards.
    SetDCBrushColor(dc, colour);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

bool SkinCustomDraw(const NMHDR& header, LRESULT& result) {
    // Only custom-draw notices are answered; false leaves any other notice to the caller.
    if (header.code != static_cast<UINT>(NM_CUSTOMDRAW)) return false;
    // For NM_CUSTOMDRAW, the header is the first member of an NMCUSTOMDRAW.
    auto& draw = *reinterpret_cast<NMCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
    if (IsPushButton(header.hwndFrom)) {
        result = DrawButton(draw);
        return true;
    }
    if (IsClass(header.hwndFrom, TRACKBAR_CLASSW)) {
        result = DrawTrackbar(draw);
        return true;
    }
    // Other controls' custom draw, such as the grid's, is left to their own handlers.
    return false;
}

bool SkinDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_INITDIALOG:
            // The dialog's own handling follows.
            SkinChildren(dialog);
            return false;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            // The reply is the brush that paints the control's background.
            result = SkinCtlColour(message, wParam);
            return true;
        case WM_ERASEBKGND: {
            // Painted here, whatever theme texture the system would give a dialog or a page.
            RECT client{};
            GetClientRect(dialog, &client);
            SkinFill(reinterpret_cast<HDC>(wParam), client,
                     WinSkin::Current().Colour(SkinColour::Window, COLOR_BTNFACE));
            result = TRUE;
            return true;
        }
        case WM_NOTIFY: {
            LRESULT reply = 0;
            if (!SkinCustomDraw(*reinterpret_cast<const NMHDR*>(lParam), reply)) return false;
            // A dialog procedure returns a notification's reply through DWLP_MSGRESULT; a result
            // of TRUE marks the message as handled.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, reply);
            result = TRUE;
            return true;
        }
        default:
            return false;
    }
}
