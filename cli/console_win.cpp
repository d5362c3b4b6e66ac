#include "cli/console.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <utility>

#include "platform/utf16.h"

namespace {

std::function<void()> g_onFirstInterrupt;
std::function<void()> g_beforeExit;
int g_interruptExitStatus = 0;
std::atomic<int> g_interrupts{0};
std::atomic<bool> g_liveTerminal{false};

// The system runs this on a thread of its own for each event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (g_interrupts.fetch_add(1) > 0) {
                if (g_beforeExit) g_beforeExit();
                ExitProcess(static_cast<UINT>(g_interruptExitStatus));
            }
            if (g_onFirstInterrupt) g_onFirstInterrupt();
            // A ReadConsoleW that waits for an answer gives up by itself: Ctrl-C aborts it.
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // The console window goes, and the process with it once this returns (or a few seconds
            // after the event at the latest): nobody is left to wait for a conversion. The jobs
            // stop, the converters end at once, and what the jobs hold is put away first.
            if (g_interrupts.fetch_add(1) == 0 && g_onFirstInterrupt) g_onFirstInterrupt();
            if (g_beforeExit) g_beforeExit();
            ExitProcess(static_cast<UINT>(g_interruptExitStatus));
        default:
            return FALSE;
    }
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

void PrepareConsole() {
    // Our text is UTF-8 throughout; a console that expects the ANSI code page would garble it.
    SetConsoleOutputCP(CP_UTF8);
    HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return;
    // The live line redraws itself with escape sequences; consoles older than that get the
    // plain, line-by-line view.
    g_liveTerminal =
        SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void StartInterruptWatch(std::function<void()> onFirst, std::function<void()> beforeExit,
                         int exitStatus) {
    g_onFirstInterrupt = std::move(onFirst);
    g_beforeExit = std::move(beforeExit);
    g_interruptExitStatus = exitStatus;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int InterruptExitStatus() {
    return g_interruptExitStatus;
}

int TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return width;
    }
    return 80;
}

bool IsLiveTerminal() {
    return g_liveTerminal.load();
}

bool InputIsTerminal() {
    return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool ReadAnswerLine(std::string& line) {
    line.clear();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring typed;
    for (;;) {
        wchar_t piece[256];
        DWORD read = 0;
        if (g_interrupts.load() > 0) return false;
        if (!ReadConsoleW(input, piece, static_cast<DWORD>(std::size(piece)), &read, nullptr) ||
            read == 0) {
            return false;
        }
        if (g_interrupts.load() > 0) return false;
        typed.append(piece, read);
        const std::size_t end = typed.find(L'\n');
        if (end != std::wstring::npos) {
            typed.resize(end);
            if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
            line = platform::WideToUtf8(typed);
            return true;
        }
    }
}
