#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/process_win.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// Word characters that need no quotes; everything else (paths, blanks, quotes) is quoted.
bool NeedsQuotes(std::wstring_view argument) {
    if (argument.empty()) return true;
    for (const wchar_t c : argument) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                           (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c == L'.' ||
                           c == L'+' || c == L'=' || c == L',';
        if (!plain) return true;
    }
    return false;
}

std::string SystemErrorText(DWORD code) {
    wchar_t text[512] = {};
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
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
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       0, nullptr);
}

struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE opened) : handle(opened) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    void Close() {
        if (IsOpen()) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE Release() { return std::exchange(handle, INVALID_HANDLE_VALUE); }
};

// The child's output pipe holds this much before the child waits for us to read.
constexpr DWORD kPipeBytes = 64 * 1024;
// An anonymous pipe cannot be waited on together with the process. While it is empty we look
// again after a pause that grows while the child is quiet, so a chatty child is read at once
// and a quiet one costs next to nothing.
constexpr DWORD kFirstPauseMilliseconds = 1;
constexpr DWORD kLongestPauseMilliseconds = 100;
// How long a forced end waits for the system to finish off a child.
constexpr DWORD kEndWaitMilliseconds = 5000;

// The job object every child of ours is put in. It kills its processes when its last handle
// closes; ours is never closed, so the system closes it as this process ends, however it
// ends (killed outright included), and no converter writes on after us. Null when the system
// gives none: the children then run as before, without that guarantee.
HANDLE ChildrenJob() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(created);
            return HANDLE(nullptr);
        }
        return created;
    }();
    return job;
}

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
    for (const std::string& argument : arguments)
        AppendQuotedArgument(commandLine, Utf8ToWide(argument));
    return commandLine;
}

ChildProcess::~ChildProcess() {
    if (m_process) Wait();
    CloseOutput();
}

void ChildProcess::CloseOutput() {
    if (m_outputRead) CloseHandle(static_cast<HANDLE>(m_outputRead));
    m_outputRead = nullptr;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder, bool captureOutput) {
    m_errorText.clear();
    m_output.clear();
    m_outputTail.clear();
    if (m_process) Wait();
    CloseOutput();
    if (program.empty() || arguments.empty()) {
        m_errorText = "no program given";
        return false;
    }
    const auto failed = [this](DWORD code) {
        m_errorText = SystemErrorText(code);
        return false;
    };

    // The program's own path leads the command line, whatever arguments[0] says, so that the
    // system starts exactly the file we chose.
    std::vector<std::string> vector = arguments;
    vector[0] = program;
    std::wstring commandLine = CommandLineOf(vector);

    OwnedHandle input(OpenNullDevice(GENERIC_READ));
    OwnedHandle output;
    OwnedHandle outputRead;
    if (captureOutput) {
        // The child's end is inherited; ours must not be, or the pipe would never report its end.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&outputRead.handle, &output.handle, &inherit, kPipeBytes))
            return failed(GetLastError());
        if (!SetHandleInformation(outputRead.handle, HANDLE_FLAG_INHERIT, 0))
            return failed(GetLastError());
    } else {
        output.handle = OpenNullDevice(GENERIC_WRITE);
    }
    if (!input.IsOpen() || !output.IsOpen()) return failed(GetLastError());

    // Only these two handles pass to the child: other jobs' handles, made inheritable at the
    // same moment on other threads, must not leak into this one.
    HANDLE inherited[] = {input.handle, output.handle};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) return failed(GetLastError());
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        const DWORD code = GetLastError();
        DeleteProcThreadAttributeList(list);
        return failed(code);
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
    // Suspended until it is in the job: it starts nothing that could escape the job first.
    const BOOL started = CreateProcessW(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE,
        NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &process);
    const DWORD failure = GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) return failed(failure);
    if (const HANDLE job = ChildrenJob()) AssignProcessToJobObject(job, process.hProcess);
    if (ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
        const DWORD code = GetLastError();
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kEndWaitMilliseconds);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return failed(code);
    }
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_pid = static_cast<int>(process.dwProcessId);
    // The child's copy of the write end is the only one now: its end is the pipe's end.
    output.Close();
    if (captureOutput) m_outputRead = outputRead.Release();
    return true;
}

void ChildProcess::Collect() {
    const HANDLE pipe = static_cast<HANDLE>(m_outputRead);
    const HANDLE process = static_cast<HANDLE>(m_process);
    char buffer[4096];
    DWORD pause = kFirstPauseMilliseconds;
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        // Fails once every writer has closed its end and the pipe is empty.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            // Something the child started may hold the pipe open after the child has ended;
            // what was written before the end has been read by now.
            if (ended) break;
            ended = WaitForSingleObject(process, pause) == WAIT_OBJECT_0;
            pause = std::min(pause * 2, kLongestPauseMilliseconds);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
            got == 0)
            break;
        Keep(buffer, got);
        pause = kFirstPauseMilliseconds;
    }
    TrimTail();
    CloseOutput();
}

void ChildProcess::AwaitEnd() {
    if (!m_process) return;
    if (m_outputRead) Collect();
    WaitForSingleObject(static_cast<HANDLE>(m_process), INFINITE);
}

int ChildProcess::Wait() {
    if (!m_process) return -1;
    if (m_outputRead) Collect();
    const HANDLE process = static_cast<HANDLE>(m_process);
    m_process = nullptr;
    m_pid = -1;
    DWORD code = static_cast<DWORD>(-1);
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? static_cast<int>(code) : -1;
}

void EndChildNow(int pid) {
    if (pid <= 0) return;
    const HANDLE process =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return;
    TerminateProcess(process, 1);
    // Once it is gone it cannot open its output again behind our back.
    WaitForSingleObject(process, kEndWaitMilliseconds);
    CloseHandle(process);
}

}  // namespace platform
