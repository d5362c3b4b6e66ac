#pragma once

#include "winui/dialog_window.h"

// The theme dialog (template 130): the skin's hue and saturation.
class ThemeDialog final : public DialogWindow {
public:
    void DoModal(HWND owner);

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
