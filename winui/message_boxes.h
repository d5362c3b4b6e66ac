#pragma once

#include <windows.h>

#include <atomic>
#include <string_view>

#include "app/prompter.h"

// The prompts as message boxes titled "Melodrift", shown on the asking thread (a job's or an
// update check's), which waits in each call until its box is closed. The jobs' boxes are owned by
// the main window; the update check's have no owner, so the window stays usable meanwhile.
class MessageBoxPrompter final : public Prompter {
public:
    explicit MessageBoxPrompter(HWND owner = nullptr) : m_owner(owner) {}

    // The window that owns the boxes, once it exists; none once it is gone.
    void SetOwner(HWND owner) { m_owner = owner; }

    bool Ask(Question question, std::string_view text) override;
    void Tell(std::string_view text) override;
    void Open(Place place, const std::string& target) override;

    // The icon of a question's box.
    static UINT IconOf(Question question);

private:
    std::atomic<HWND> m_owner;
};
