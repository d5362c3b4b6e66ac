#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Turning a title into a file name the save folder can hold.

// Makes a title a name that every system stores as the file it names. Removes the nine
// characters  : " * ? < > | / and backslash, the control characters (U+0000 to U+001F, U+007F
// to U+009F), the bidirectional controls that reorder the text after them (U+202A to U+202E,
// U+2066 to U+2069), the line and paragraph separators (U+2028, U+2029) and the invisible
// characters (U+200B to U+200D, U+2060 to U+2064, U+206A to U+206F, U+FEFF); drops leading
// dots, which hide a file; and puts "_" before a name that Windows reads as a device (CON,
// NUL, COM1, "lpt1.x", ...).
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
