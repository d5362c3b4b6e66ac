// settings_probe load: prints the five settings as LoadSettings leaves them, one "name=value"
// a line. settings_probe save SAVEDDIR: stores SAVEDDIR (UTF-8) and saves all five.
// settings_probe sizes: the registry type and byte length of each stored value, read with the
// raw Win32 calls. Used by registry_test.sh next to Wine's reg tool.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/settings.h"
#include "platform/utf16.h"

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"load") {
        LoadSettings();
        std::printf("SavedDir=%s\nHUE=%d\nSatu=%d\nDelVideoCheck=%d\nType=%d\n",
                    g_settings.GetSavedDir().c_str(), g_settings.HUE.load(), g_settings.Satu.load(),
                    g_settings.DelVideoCheck.load(), g_settings.Type.load());
        return 0;
    }
    if (command == L"save" && argc == 3) {
        g_settings.SetSavedDir(platform::WideToUtf8(argv[2]));
        SaveSettings();
        return 0;
    }
    if (command == L"sizes") {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brackenfold\\Settings", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return 1;
        for (const wchar_t* name : {L"SavedDir", L"HUE", L"Satu", L"DelVideoCheck", L"Type"}) {
            DWORD type = 0;
            DWORD size = 0;
            if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                continue;
            std::printf("%s type=%lu bytes=%lu\n", platform::WideToUtf8(name).c_str(), type, size);
        }
        RegCloseKey(key);
        return 0;
    }
    std::fprintf(stderr, "usage: settings_probe load | save SAVEDDIR | sizes\n");
    return 2;
}
