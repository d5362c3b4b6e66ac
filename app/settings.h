#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The settings record, kept under HKEY_CURRENT_USER\Software\Brackenfold\Settings.
// Written on the front end's thread; job threads read the 32-bit fields as atomics and take a
// copy of SavedDir.
class AppSettings {
public:
    AppSettings();

    std::string GetSavedDir() const;
    void SetSavedDir(std::string folder);

    std::atomic<std::int32_t> HUE{32};
    std::atomic<std::int32_t> Satu{88};
    std::atomic<std::int32_t> DelVideoCheck{1};
    std::atomic<std::int32_t> Type{0};

private:
    mutable std::mutex m_savedDirLock;
    std::string m_savedDir;  // UTF-8; default: $HOME/Videos on POSIX, C:\Video on Windows
};

extern AppSettings g_settings;

// Read once at start-up and written once at exit, on the front end's thread. A missing key or
// value leaves the field as it is. Each returns what the user should be told, in one line
// (empty when all went well): a settings file that cannot be read at all, or a save that could
// not be stored. A save stores all five values in one change of the store, or none.
std::string LoadSettings();
std::string SaveSettings();
// The same for a record other than g_settings.
std::string LoadSettings(AppSettings& settings);
std::string SaveSettings(const AppSettings& settings);

inline constexpr const char* kSettingsKeyPath = "Software\\Brackenfold\\Settings";
