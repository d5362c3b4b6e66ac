#pragma once

#include <optional>
#include <string>

#include "winui/dialog_window.h"

// "Add links" (template 140): a box for many video links at once, one a line. It opens with the
// links the clipboard holds, so that copying a list and clicking the button is enough; "Download
// all" stays off until something is given.
class AddLinksDialog final : public DialogWindow {
public:
    // The text given (UTF-8), nothing when the user cancelled.
    std::optional<std::string> Run(HWND owner);

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitDialog();

    std::optional<std::string> m_links;
};
