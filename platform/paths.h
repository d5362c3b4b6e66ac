#pragma once

#include <string>

// Where things are on this system.
namespace platform {

std::string ProgramDirectory();  // folder of the running program file, no trailing separator
std::string HomeDirectory();     // $HOME, else the password database's entry
std::string ConfigDirectory();   // ${XDG_CONFIG_HOME:-~/.config}
inline constexpr char kPathSeparator = '/';

}  // namespace platform
