#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/window_thread.h"
#include "update/update_prompter.h"

// The update check's questions and messages as message boxes of the desktop window. The check's
// thread waits in each call until the box is closed; boxes have no owner of their own and do not
// block the window. Once the window is gone, questions answer No and the rest do nothing.
class GuiUpdatePrompter final : public UpdatePrompter {
public:
    explicit GuiUpdatePrompter(std::shared_ptr<WindowThreadLink> window) : m_window(std::move(window)) {}

    bool AskYesNo(std::string_view text) override;
    void ShowMessage(std::string_view text) override;
    void OpenWebAddress(const std::string& address) override;

private:
    std::shared_ptr<WindowThreadLink> m_window;
};
