/*
 * Reads the running executable's fixed file version from its own version resource and returns its
 * two 32-bit halves. Any failed step returns false before either output is written.
 */
#include <windows.h>

#include <vector>

#include "update/own_version.h"

bool GetOwnFileVersion(std::uint32_t& ms, std::uint32_t& ls) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so a truncated path is never used.
    if (length == 0 || length >= MAX_PATH) return false;

    DWORD unused = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &unused);
    if (size == 0) return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;

    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) ||
        info == nullptr || infoSize < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    ms = info->dwFileVersionMS;
    ls = info->dwFileVersionLS;
    return true;
}
