#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "presenters/window_thread.h"

// The window thread as the core reaches it: work is queued and the window is woken with a
// posted message, whose handler runs it (RunQueued). Worker threads are detached and may outlive
// the window, so they hold this object (kept alive by their shared pointers), never the window:
// once the window is gone (Detach), posts are dropped and blocking calls return false.
class Win32WindowThread final : public WindowThread {
public:
    // The message the window handles by calling RunQueued.
    static constexpr UINT kRunWork = WM_APP + 1;

    Win32WindowThread() : m_thread(GetCurrentThreadId()) {}

    // The window that runs the work; called on its thread once it exists.
    void Attach(HWND window);
    // Called on the window's thread before it is destroyed: queued work is dropped (waking any
    // caller that waits for it), later posts are refused.
    void Detach();
    // Runs what was queued so far, oldest first; the window's handler of kRunWork.
    void RunQueued();

    bool Post(std::function<void()> work) override;
    bool Call(std::function<void()> work) override;

private:
    const DWORD m_thread;
    std::mutex m_lock;
    HWND m_window = nullptr;
    bool m_gone = false;
    std::deque<std::function<void()>> m_queue;
};
