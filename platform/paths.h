#pragma once

#include <string>
#include <string_view>

// Where things are on this system.
namespace platform {

// Paths are UTF-8 text. Folder of the running program file, no trailing separator.
std::string ProgramDirectory();
// POSIX: $HOME, else the password database's entry. Windows: %USERPROFILE%.
std::string HomeDirectory();
// POSIX: ${XDG_CONFIG_HOME:-~/.config}. Windows: %APPDATA%.
std::string ConfigDirectory();
// An environment variable's value as UTF-8 (on Windows, not in the ANSI code page); empty
// when it is not set.
std::string EnvironmentValue(const char* name);
#ifndef _WIN32
// One of the desktop's own folders as the user named them in
// ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs (name: "XDG_MUSIC_DIR", "XDG_VIDEOS_DIR", ...);
// $HOME/fallback when the file does not name it.
std::string UserFolder(std::string_view name, std::string_view fallback);
#endif
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kProgramExtension = ".exe";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kProgramExtension = "";
#endif

}  // namespace platform
