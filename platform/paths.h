#pragma once

#include <string>

// Where things are on this system.
namespace platform {

// Paths are UTF-8 text. Folder of the running program file, no trailing separator.
std::string ProgramDirectory();
// POSIX: $HOME, else the password database's entry. Windows: %USERPROFILE%.
std::string HomeDirectory();
// POSIX: ${XDG_CONFIG_HOME:-~/.config}. Windows: %APPDATA%.
std::string ConfigDirectory();
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace platform
