#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "presenters/skin_colours.h"
#include "presenters/skin_table.h"
#include "winui/skin_pictures.h"

// The skin's colours for the native window: the table shipped in the program's resources,
// tinted by the same hue shift and saturation offset as the Qt skin. Lives on the window thread
// only.
class WinSkin final {
public:
    // The table as "Name #rrggbb" lines ("none": no colour; ';' starts a comment line).
    explicit WinSkin(std::string_view table);
    ~WinSkin();
    WinSkin(const WinSkin&) = delete;
    WinSkin& operator=(const WinSkin&) = delete;

    // The program's skin, made from its resources on first use.
    static WinSkin& Current();

    // Repeating the remembered pair does nothing; otherwise every colour is made again from its
    // original. Returns whether anything was recoloured.
    bool SetHueSaturation(double hueShift, double saturationOffset);
    double HueShift() const { return m_hueShift; }
    double SaturationOffset() const { return m_saturationOffset; }

    // The tinted colour; nothing for an entry that holds no colour.
    std::optional<skin::Argb> Argb(SkinColour role) const;
    // The tinted colour, or the system's colour (GetSysColor index) where the entry holds none.
    COLORREF Colour(SkinColour role, int systemColour) const;
    // The tinted tab colours in order; may be empty.
    const std::vector<skin::Argb>& TabColours() const { return m_tabColours; }
    // The tinted pictures, decoded on first use.
    const SkinPictures& Pictures();

private:
    void Recolour();

    static constexpr std::size_t kRoles = kSkinColourCount;
    std::array<std::optional<skin::Argb>, kRoles> m_original{};
    std::array<std::optional<skin::Argb>, kRoles> m_colours{};
    std::vector<skin::Argb> m_originalTabColours;
    std::vector<skin::Argb> m_tabColours;
    std::unique_ptr<SkinPictures> m_pictures;
    double m_hueShift = 0.0;
    double m_saturationOffset = 0.0;
};

constexpr COLORREF ToColorRef(skin::Argb colour) {
    return RGB(skin::RedOf(colour), skin::GreenOf(colour), skin::BlueOf(colour));
}
constexpr skin::Argb FromColorRef(COLORREF colour) {
    return skin::MakeArgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Saturation offset that a Satu setting stands for: 100 is neutral.
constexpr double SaturationOffsetFromSatu(int satu) {
    return (satu - 100) / 100.0;
}

// Pixels at 96 dots per inch as many at the window's own.
int DpiScaled(HWND window, int pixels);

// The current skin given the stored pair (HUE, (Satu - 100) / 100.0) from g_settings.
void ApplySkinAtStartup();
// Gives the current skin a new pair; does not repaint.
void SetSkinColours(double hueShift, double saturationOffset);
// The reply to WM_CTLCOLORDLG, WM_CTLCOLORSTATIC, WM_CTLCOLORBTN and WM_CTLCOLOREDIT in the skin's
// colours (a dialog procedure returns it as is); 0 for any other message.
INT_PTR SkinCtlColour(UINT message, WPARAM dc);

// Repaints first (if given) at once, then every other visible top-level window of this thread,
// frames and children included.
void RepaintSkinnedWindows(HWND first = nullptr);
