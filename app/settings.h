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

void LoadSettings();
void SaveSettings();

inline constexpr const char* kSettingsKeyPath = "Software\\Brackenfold\\Settings";
