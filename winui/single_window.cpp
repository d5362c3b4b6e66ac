#include "winui/single_window.h"

#include <chrono>

namespace {

// The session's one window of the program, when another process shows it.
BOOL CALLBACK FindMarked(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && GetPropW(window, SingleWindow::kWindowProperty)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

SingleWindow::~SingleWindow() {
    if (m_mutex) CloseHandle(m_mutex);
}

SingleWindow::Start SingleWindow::Claim(const std::string& links) {
    m_mutex = CreateMutexW(nullptr, FALSE, L"Local\\Brackenfold.Melodrift.Window");
    // Without a mutex there is nothing to share: the window is this process's.
    if (!m_mutex || GetLastError() != ERROR_ALREADY_EXISTS) return Start::Own;
    CloseHandle(m_mutex);
    m_mutex = nullptr;

    // The other start may still be making its window.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    HWND window = nullptr;
    while (!window && std::chrono::steady_clock::now() < until) {
        EnumWindows(&FindMarked, reinterpret_cast<LPARAM>(&window));
        if (!window) Sleep(100);
    }
    if (!window) return Start::NoAnswer;
    // The window comes to the front: this start is the one the user just made.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{};
    data.dwData = kLinksData;
    data.cbData = static_cast<DWORD>(links.size());
    data.lpData = const_cast<char*>(links.data());
    DWORD_PTR taken = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, 10000, &taken) ||
        !taken)
        return Start::NoAnswer;
    return Start::HandedOn;
}
