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

// Read once at start-up and written once at exit, on the front end's thread. Failures are
// silent: a missing key or value leaves the field as it is, an unwritable value is skipped.
void LoadSettings();
void SaveSettings();
// The same for a record other than g_settings.
void LoadSettings(AppSettings& settings);
void SaveSettings(const AppSettings& settings);

inline constexpr const char* kSettingsKeyPath = "Software\\Brackenfold\\Settings";
