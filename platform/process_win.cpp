#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_win.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// Word characters that need no quotes; everything else (paths, blanks, quotes) is quoted.
bool NeedsQuotes(std::wstring_view argument) {
    if (argument.empty()) return true;
    for (const wchar_t c : argument) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_' || c == L'.' || c == L'+' || c == L'=' || c == L',';
        if (!plain) return true;
    }
    return false;
}

std::string SystemErrorText(DWORD code) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, static_cast<DWORD>(std::size(text)), nullptr);
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ')) {
        view.remove_suffix(1);
    }
    if (view.empty()) return "error " + std::to_string(code);
    return WideToUtf8(view);
}

// The null device, inheritable, for one of the child's standard streams.
HANDLE OpenNullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
};

}  // namespace

void AppendQuotedArgument(std::wstring& commandLine, std::wstring_view argument) {
    if (!commandLine.empty()) commandLine += L' ';
    if (!NeedsQuotes(argument)) {
        commandLine += argument;
        return;
    }
    // The run-time library's rules: backslashes are literal unless they come before a quote,
    // where each one must be doubled, and the quote itself escaped.
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
        } else {
            commandLine.append(backslashes, L'\\');
        }
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(backslashes * 2, L'\\');  // before the closing quote
    commandLine += L'"';
}

std::wstring CommandLineOf(const std::vector<std::string>& arguments) {
    std::wstring commandLine;
    for (const std::string& argument : arguments) AppendQuotedArgument(commandLine, Utf8ToWide(argument));
    return commandLine;
}

ChildProcess::~ChildProcess() {
    if (m_process) Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder) {
    m_errorText.clear();
    if (m_process) Wait();
    if (program.empty() || arguments.empty()) {
        m_errorText = "no program given";
        return false;
    }

    // The program's own path leads the command line, whatever arguments[0] says, so that the
    // system starts exactly the file we chose.
    std::vector<std::string> vector = arguments;
    vector[0] = program;
    std::wstring commandLine = CommandLineOf(vector);

    OwnedHandle input{OpenNullDevice(GENERIC_READ)};
    OwnedHandle output{OpenNullDevice(GENERIC_WRITE)};
    if (input.handle == INVALID_HANDLE_VALUE || output.handle == INVALID_HANDLE_VALUE) {
        m_errorText = SystemErrorText(GetLastError());
        return false;
    }

    // Only the null-device handles pass to the child: other jobs' handles, made inheritable at
    // the same moment on other threads, must not leak into this one.
    HANDLE inherited[] = {input.handle, output.handle};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        m_errorText = SystemErrorText(GetLastError());
        return false;
    }
    const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);
    if (!listed) {
        m_errorText = SystemErrorText(GetLastError());
        DeleteProcThreadAttributeList(list);
        return false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input.handle;
    startup.StartupInfo.hStdOutput = output.handle;
    startup.StartupInfo.hStdError = output.handle;
    startup.lpAttributeList = list;

    const std::wstring folder = Utf8ToWide(workingFolder);
    PROCESS_INFORMATION process{};
    // No console of its own (nor ours): the interrupt key of our console reaches only us.
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                       NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &process);
    const DWORD failure = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) {
        m_errorText = SystemErrorText(failure);
        return false;
    }
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    return true;
}

int ChildProcess::Wait() {
    if (!m_process) return -1;
    HANDLE process = static_cast<HANDLE>(m_process);
    m_process = nullptr;
    DWORD code = static_cast<DWORD>(-1);
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? static_cast<int>(code) : -1;
}

}  // namespace platform
