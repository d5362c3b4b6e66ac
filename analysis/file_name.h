#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turning a title into a file name the save folder can hold.

// Removes what a file name cannot hold: the nine characters  : " * ? < > | / and backslash,
// and the control characters U+0000 to U+001F and U+007F (a NUL would cut a path short).
void MakeFileNameSafe(std::string& text);

// True when a cleaned title names no visible file: empty, or only blanks and dots.
bool NamesNothing(std::string_view name);

// How a file system measures a name: POSIX counts bytes, Windows counts UTF-16 units.
enum class NameUnits { Bytes, Utf16 };
#ifdef _WIN32
inline constexpr NameUnits kNativeNameUnits = NameUnits::Utf16;
#else
inline constexpr NameUnits kNativeNameUnits = NameUnits::Bytes;
#endif
// The longest name a folder entry may have, in its system's units.
inline constexpr std::size_t kMaxNameLength = 255;

// The length of a UTF-8 name in the given units.
std::size_t NameLength(std::string_view name, NameUnits units);
// Shortens name by whole characters from its end until it and room more units (an extension,
// a numbering, a temporary suffix; ASCII, so bytes and units agree) fit in kMaxNameLength.
void FitFileName(std::string& name, std::size_t room, NameUnits units = kNativeNameUnits);
