// Stands in for ffmpeg.exe in the Windows tests: writes converter-record.txt into its working
// folder (its command line as the system gave it, its working folder, then each argument on a
// line of its own, all UTF-8) and a small output file named by its last argument.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/utf16.h"

namespace {

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t folder[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(static_cast<DWORD>(std::size(folder)), folder);
    std::string record = platform::WideToUtf8(GetCommandLineW()) + "\n" + platform::WideToUtf8(folder) + "\n";
    for (int i = 1; i < argc; ++i) record += platform::WideToUtf8(argv[i]) + "\n";
    if (!WriteWholeFile(L"converter-record.txt", record)) return 3;
    if (argc < 2) return 2;
    return WriteWholeFile(argv[argc - 1], "converted") ? 0 : 4;
}
