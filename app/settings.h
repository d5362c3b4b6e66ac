#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The save folder of a record that holds none of the user's: on POSIX the desktop's music
// folder for the audio kind and its videos folder for video (XDG_MUSIC_DIR, XDG_VIDEOS_DIR);
// "C:\Video" on Windows.
std::string DefaultSaveFolder(std::int32_t type);

// The settings record, kept under HKEY_CURRENT_USER\Software\Brackenfold\Settings.
// Written on the front end's thread; job threads read the 32-bit fields as atomics and take a
// copy of SavedDir.
class AppSettings {
public:
    AppSettings();

    std::string GetSavedDir() const;
    void SetSavedDir(std::string folder);
    // While SavedDir is still a default (none loaded, none set), it follows the kind: the
    // default folder of type. True when the folder changed.
    bool FollowKind(std::int32_t type);
    // Back to the default folder of type, as on a first run: the folder set before is dropped.
    void ForgetSavedDir(std::int32_t type);

    std::atomic<std::int32_t> HUE{32};
    std::atomic<std::int32_t> Satu{88};
    std::atomic<std::int32_t> DelVideoCheck{1};
    std::atomic<std::int32_t> Type{0};
    // 1: the window asks the update service a few seconds after it opens; 0: only on request.
    std::atomic<std::int32_t> UpdateCheck{1};
    // The download grid's column widths in pixels, in column order, as the user left them; empty
    // until a column is resized, and then kept as "ColumnWidths" (text: "162,239,120"). Only the
    // front end's thread touches it.
    std::vector<int> ColumnWidths;

private:
    mutable std::mutex m_savedDirLock;
    std::string m_savedDir;  // UTF-8; default: DefaultSaveFolder of the default kind
    bool m_savedDirIsDefault = true;
};

extern AppSettings g_settings;

// Read once at start-up and written once at exit, on the front end's thread. A missing key or
// value leaves the field as it is. Each returns what the user should be told, in one line
// (empty when all went well): a settings file that cannot be read at all, or a save that could
// not be stored. A save stores all six values in one change of the store, or none.
std::string LoadSettings();
std::string SaveSettings();
// The same for a record other than g_settings.
std::string LoadSettings(AppSettings& settings);
std::string SaveSettings(const AppSettings& settings);

inline constexpr const char* kSettingsKeyPath = "Software\\Brackenfold\\Settings";
