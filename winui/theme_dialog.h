#pragma once

#include "winui/dialog_window.h"

// "Theme" (template 130): two trackbars that tint the skin while they move. Every change is
// written to g_settings and shown at once in every window of the program; OK, Escape and the
// close button all keep it. Cancel puts back the tint the dialog opened with; Reset moves the
// sliders to the program's own tint.
class ThemeDialog final : public DialogWindow {
public:
    void DoModal(HWND owner);

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();
    void OnSliderMoved(int id);
    void OnCancel();
    void OnReset();
    void ShowTint();

    // The settings as the dialog found them, which Cancel restores even when out of range.
    int m_openedHue = 0;
    int m_openedSatu = 0;
};
