// A test's hand on other programs' consoles under Wine, where no window can be closed by hand.
// "close NAME": the program running as NAME (one only) gets CTRL_CLOSE_EVENT, as when its console
// window is closed: the system's own console routine is started in it with that event.
// "alive PID": exits 0 while the process PID runs, 1 once it is gone. "kill PID" ends it.
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <string_view>

namespace {

DWORD ProcessNamed(std::wstring_view name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, std::wstring(name).c_str()) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

int SendClose(std::wstring_view name) {
    const DWORD id = ProcessNamed(name);
    if (id == 0) return 2;
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
    if (!process) return 3;
    // The routine sits at the same address in every process of the system.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (!routine) return 4;
    const HANDLE thread = CreateRemoteThread(
        process, nullptr, 0, routine,
        reinterpret_cast<void*>(static_cast<DWORD_PTR>(CTRL_CLOSE_EVENT)), 0, nullptr);
    if (!thread) return 5;
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}

bool Alive(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring_view(argv[1]) == L"close") return SendClose(argv[2]);
    if (argc == 3 && std::wstring_view(argv[1]) == L"alive") {
        return Alive(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10))) ? 0 : 1;
    }
    if (argc == 3 && std::wstring_view(argv[1]) == L"kill") {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE,
                                           static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return process && TerminateProcess(process, 1) ? 0 : 1;
    }
    return 9;
}
