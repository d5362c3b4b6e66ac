/*
 * Windows versions of the path lookups: environment values are read as wide text and turned into
 * UTF-8. The program folder comes from the module file name, and the home and configuration
 * folders come from environment values with fixed fallbacks.
 */
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/utf16.h"

namespace platform {
namespace {

std::string Environment(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    // Zero means unset or empty. A length at or above the buffer size is the size the value would
    // need, so a value that did not fit counts as unset.
    if (length == 0 || length >= std::size(value)) return {};
    return WideToUtf8(std::wstring_view(value, length));
}

}  // namespace

std::string EnvironmentValue(const char* name) {
    return Environment(Utf8ToWide(name).c_str());
}

std::string ProgramDirectory() {
    // Long paths (\\?\ form, deep folders) need more than MAX_PATH: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        // A result equal to the buffer size means the name was cut short; the buffer doubles, 260
        // to 520 and so on, and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Either separator ends the folder part.
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return ".";
    return WideToUtf8(std::wstring_view(path).substr(0, cut));
}

std::string HomeDirectory() {
    if (std::string profile = Environment(L"USERPROFILE"); !profile.empty()) return profile;
    const std::string drive = Environment(L"HOMEDRIVE");
    const std::string home = Environment(L"HOMEPATH");
    if (!drive.empty() && !home.empty()) return drive + home;
    return "C:\\";
}

std::string ConfigDirectory() {
    if (std::string appData = Environment(L"APPDATA"); !appData.empty()) return appData;
    return HomeDirectory() + "\\AppData\\Roaming";
}

}  // namespace platform
