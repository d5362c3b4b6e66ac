#include "winui/theme_dialog.h"

#include <commctrl.h>

#include "app/settings.h"
#include "winui/resource.h"
#include "winui/win_skin.h"

void ThemeDialog::DoModal(HWND owner) {
    RunModal(IDD_THEME, owner);
}

bool ThemeDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return false;  // the focus is on the hue slider
        case WM_HSCROLL:
            // Every notification, thumb tracking included: the position is read from the slider,
            // so the skin follows the thumb while it is dragged.
            OnSliderMoved(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            return true;
        case WM_COMMAND:
            // Escape and the close button come as IDCANCEL: like OK, they keep the tint.
            switch (LOWORD(wParam)) {
                case IDC_THEME_CANCEL:
                    OnCancel();
                    return true;
                case IDC_THEME_RESET:
                    OnReset();
                    return true;
                default:
                    return EndOnOkOrCancel(wParam);
            }
        default:
            return false;
    }
}

void ThemeDialog::OnInitDialog() {
    // A stored value outside the range shows at the nearest end; the setting itself stays as it
    // is until the user moves that slider.
    m_openedHue = g_settings.HUE.load();
    m_openedSatu = g_settings.Satu.load();
    HWND hue = Item(IDC_HUE);
    SendMessageW(hue, TBM_SETRANGEMIN, TRUE, 0);
    SendMessageW(hue, TBM_SETRANGEMAX, TRUE, 359);
    SendMessageW(hue, TBM_SETPOS, TRUE, m_openedHue);
    HWND saturation = Item(IDC_SATURATION);
    SendMessageW(saturation, TBM_SETRANGEMIN, TRUE, 84);
    SendMessageW(saturation, TBM_SETRANGEMAX, TRUE, 200);
    SendMessageW(saturation, TBM_SETPOS, TRUE, m_openedSatu);
    SetFocus(hue);
}

void ThemeDialog::OnSliderMoved(int id) {
    if (id != IDC_HUE && id != IDC_SATURATION) return;
    const auto position = static_cast<std::int32_t>(SendMessageW(Item(id), TBM_GETPOS, 0, 0));
    if (id == IDC_HUE)
        g_settings.HUE = position;
    else
        g_settings.Satu = position;
    ShowTint();
}

void ThemeDialog::ShowTint() {
    SetSkinColours(static_cast<double>(g_settings.HUE.load()),
                   SaturationOffsetFromSatu(g_settings.Satu.load()));
    RepaintSkinnedWindows(Handle());
}

void ThemeDialog::OnCancel() {
    g_settings.HUE = m_openedHue;
    g_settings.Satu = m_openedSatu;
    ShowTint();
    EndDialog(Handle(), IDCANCEL);
}

void ThemeDialog::OnReset() {
    const AppSettings defaults;
    SendMessageW(Item(IDC_HUE), TBM_SETPOS, TRUE, defaults.HUE.load());
    SendMessageW(Item(IDC_SATURATION), TBM_SETPOS, TRUE, defaults.Satu.load());
    // TBM_SETPOS notifies nobody; and a slider that stood there already may hold a setting out of
    // its range.
    OnSliderMoved(IDC_HUE);
    OnSliderMoved(IDC_SATURATION);
}
