/*
 * Holds the program's single skin, built lazily from the colour table resource. It recolours the
 * colours, tab colours and any decoded pictures when a new hue and saturation pair arrives. The
 * free functions give dialogs WM_CTLCOLOR replies in the tinted colours and repaint this thread's
 * windows; SetSkinColours itself does not repaint. Pictures are decoded only when first asked for,
 * then tinted with the current pair.
 */
#include "winui/win_skin.h"

#include <memory>
#include <string>

#include "app/settings.h"

namespace {

// The resource that holds res/skin/colours.txt (winui/skin.rc).
constexpr const wchar_t* kColourTableResource = L"SKIN_COLOURS";

// Returns a view into the module's resource memory that is sized by SizeofResource and not
// null-terminated, or an empty view when the resource is missing.
std::string_view ResourceText(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const char*>(data), SizeofResource(module, found)};
}

// A function-local static, so the skin is made on the first Current call and ApplySkinAtStartup
// can throw it away.
std::unique_ptr<WinSkin>& CurrentSlot() {
    static std::unique_ptr<WinSkin> current;
    return current;
}

// Skips the window that RepaintSkinnedWindows has already repainted and any hidden window;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK RepaintWindow(HWND window, LPARAM first) {
    if (window != reinterpret_cast<HWND>(first) && IsWindowVisible(window))
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return TRUE;
}

}  // namespace

WinSkin::WinSkin(std::string_view table) {
    const SkinColourTable read = ReadSkinColourTable(table);
    m_original = read.colours;
    m_originalTabColours = read.tabColours;
    m_colours = m_original;
    m_tabColours = m_originalTabColours;
}

WinSkin::~WinSkin() = default;

WinSkin& WinSkin::Current() {
    std::unique_ptr<WinSkin>& current = CurrentSlot();
    if (!current) current = std::make_unique<WinSkin>(ResourceText(kColourTableResource));
    return *current;
}

bool WinSkin::SetHueSaturation(double hueShift, double saturationOffset) {
    // An exact comparison, so a fresh skin asked for 0 and 0 does nothing: its colours already
    // equal the originals.
    if (hueShift == m_hueShift && saturationOffset == m_saturationOffset) return false;
    m_hueShift = hueShift;
    m_saturationOffset = saturationOffset;
    Recolour();
    return true;
}

void WinSkin::Recolour() {
    for (std::size_t role = 0; role < kRoles; ++role)
        if (m_original[role])
            m_colours[role] =
                skin::RecolourPixel(*m_original[role], m_hueShift, m_saturationOffset);
    for (std::size_t tab = 0; tab < m_originalTabColours.size(); ++tab)
        m_tabColours[tab] =
            skin::RecolourPixel(m_originalTabColours[tab], m_hueShift, m_saturationOffset);
    // Pictures that are not yet decoded are left alone; Pictures tints them with the current pair
    // when it first makes them.
    if (m_pictures) m_pictures->Tint(m_hueShift, m_saturationOffset);
}

const SkinPictures& WinSkin::Pictures() {
    if (!m_pictures) {
        m_pictures = std::make_unique<SkinPictures>();
        m_pictures->Tint(m_hueShift, m_saturationOffset);
    }
    return *m_pictures;
}

std::optional<skin::Argb> WinSkin::Argb(SkinColour role) const {
    const auto index = static_cast<std::size_t>(role);
    // A role index past the table gives no colour, just as an entry that holds none does.
    return index < kRoles ? m_colours[index] : std::nullopt;
}

COLORREF WinSkin::Colour(SkinColour role, int systemColour) const {
    const std::optional<skin::Argb> colour = Argb(role);
    return colour ? ToColorRef(*colour) : GetSysColor(systemColour);
}

int DpiScaled(HWND window, int pixels) {
    int dpi = 96;
    if (HDC dc = GetDC(window)) {
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(window, dc);
    }
    // If GetDC fails, 96 is used and pixels come back unchanged; at 144 dpi, 10 becomes 15.
    return MulDiv(pixels, dpi, 96);
}

void ApplySkinAtStartup() {
    // Dropping the old skin makes Current read the table afresh and forget any decoded pictures; a
    // Satu of 120 then gives an offset of 0.2.
    CurrentSlot().reset();
    WinSkin::Current().SetHueSaturation(static_cast<double>(g_settings.HUE.load()),
                                        SaturationOffsetFromSatu(g_settings.Satu.load()));
}

void SetSkinColours(double hueShift, double saturationOffset) {
    WinSkin::Current().SetHueSaturation(hueShift, saturationOffset);
}

INT_PTR SkinCtlColour(UINT message, WPARAM dc) {
    WinSkin& skin = WinSkin::Current();
    const HDC context = reinterpret_cast<HDC>(dc);
    switch (message) {
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            SetTextColor(context, skin.Colour(SkinColour::Text, COLOR_WINDOWTEXT));
            SetBkColor(context, skin.Colour(SkinColour::Base, COLOR_WINDOW));
            SetDCBrushColor(context, skin.Colour(SkinColour::Base, COLOR_WINDOW));
            // DC_BRUSH paints in the colour just set by SetDCBrushColor, so no brush has to be
            // created or freed.
            return reinterpret_cast<INT_PTR>(GetStockObject(DC_BRUSH));
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetTextColor(context, skin.Colour(SkinColour::WindowText, COLOR_WINDOWTEXT));
            SetBkColor(context, skin.Colour(SkinColour::Window, COLOR_BTNFACE));
            SetDCBrushColor(context, skin.Colour(SkinColour::Window, COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(GetStockObject(DC_BRUSH));
        default:
            return 0;
    }
}

void RepaintSkinnedWindows(HWND first) {
    if (first)
        RedrawWindow(first, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // RDW_UPDATENOW paints each window before returning, and EnumThreadWindows visits only this
    // thread's top-level windows.
    EnumThreadWindows(GetCurrentThreadId(), RepaintWindow, reinterpret_cast<LPARAM>(first));
}
