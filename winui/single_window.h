#pragma once

#include <windows.h>

#include <string>

// One window per user, so that two windows never save over each other's settings: the first
// start holds a named mutex of the session; a later start hands its links to that window
// (WM_COPYDATA) and ends.
class SingleWindow final {
public:
    // What WM_COPYDATA carries the links as (UTF-8, one a line; none: only be seen).
    static constexpr ULONG_PTR kLinksData = 0x4D4C4431;  // "MLD1"
    // The property by which the window is known to later starts.
    static constexpr const wchar_t* kWindowProperty = L"Brackenfold.Melodrift.Window";

    SingleWindow() = default;
    ~SingleWindow();
    SingleWindow(const SingleWindow&) = delete;
    SingleWindow& operator=(const SingleWindow&) = delete;

    enum class Start {
        Own,       // this process holds the window
        HandedOn,  // the window of another process took the links
        NoAnswer,  // another process holds the window but did not take the links
    };
    Start Claim(const std::string& links);

    // Marks the window that later starts hand their links to.
    static void MarkWindow(HWND window) { SetPropW(window, kWindowProperty, window); }
    static void UnmarkWindow(HWND window) { RemovePropW(window, kWindowProperty); }

private:
    HANDLE m_mutex = nullptr;
};
