#include "analysis/file_name.h"

#include <algorithm>
#include <array>

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A character of four UTF-8 bytes lies beyond U+FFFF: two UTF-16 units.
std::size_t Utf16Units(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

// Three-byte characters a name must not hold, as runs of UTF-8: two fixed bytes and a range of
// the third.
struct ThreeByteRun {
    unsigned char first, second, lowest, highest;
};
constexpr ThreeByteRun kUnsafeThreeByteRuns[] = {
    {0xE2, 0x80, 0x8B, 0x8D},  // U+200B..U+200D zero-width space, non-joiner, joiner
    {0xE2, 0x80, 0xA8, 0xA9},  // U+2028, U+2029 line and paragraph separators
    {0xE2, 0x80, 0xAA, 0xAE},  // U+202A..U+202E bidirectional embeddings and overrides
    {0xE2, 0x81, 0xA0, 0xA4},  // U+2060..U+2064 word joiner and invisible operators
    {0xE2, 0x81, 0xA6, 0xA9},  // U+2066..U+2069 bidirectional isolates
    {0xE2, 0x81, 0xAA, 0xAF},  // U+206A..U+206F deprecated format controls
    {0xEF, 0xBB, 0xBF, 0xBF},  // U+FEFF zero-width no-break space (byte order mark)
};

// Length in bytes of a character at pos that a file name must not hold, 0 for any other.
// Besides the nine that no Windows name may hold, these are the controls (a NUL would cut a
// path short, the others garble every listing), the bidirectional embeddings, overrides and
// isolates, which reorder what follows them on screen so that "Song<RLO>4pm.exe" shows a name
// that is not the file's, and the invisible characters and separators that make two names
// look alike or break a listing's line. The left-to-right and right-to-left marks stay: text
// in Hebrew or Arabic needs them to show numbers in their place.
std::size_t UnsafeLengthAt(std::string_view text, std::size_t pos) {
    constexpr std::string_view kNine = ":\"*?<>|/\\";
    const auto byte = [&](std::size_t i) {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x20 || lead == 0x7F ||
        kNine.find(static_cast<char>(lead)) != std::string_view::npos)
        return 1;
    if (lead == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;  // U+0080..U+009F
    for (const ThreeByteRun& run : kUnsafeThreeByteRuns) {
        if (lead == run.first && byte(1) == run.second && byte(2) >= run.lowest &&
            byte(2) <= run.highest)
            return 3;
    }
    return 0;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows opens a device, not a file, for these names whatever extension follows ("CON.mp4",
// "nul.tar.gz"), and ignores blanks before the first dot in telling so.
bool NamesDevice(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.starts_with(' ')) stem.remove_prefix(1);
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    if (stem.size() < 3 || stem.size() > 7) return false;
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == device) return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // A digit, or the superscript one, two or three, which Windows counts as digits here.
    constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace

void MakeFileNameSafe(std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::size_t unsafe = UnsafeLengthAt(text, pos)) {
            pos += unsafe;
        } else {
            safe += text[pos++];
        }
    }
    // A leading dot hides the file on POSIX systems, where the user would not find it.
    safe.erase(0, std::min(safe.find_first_not_of('.'), safe.size()));
    if (NamesDevice(safe)) safe = "_" + safe;
    text = std::move(safe);
}

bool NamesNothing(std::string_view name) {
    return name.find_first_not_of(" .") == std::string_view::npos;
}

std::size_t NameLength(std::string_view name, NameUnits units) {
    if (units == NameUnits::Bytes) return name.size();
    std::size_t length = 0;
    for (const char c : name) {
        if (!IsContinuationByte(c)) length += Utf16Units(static_cast<unsigned char>(c));
    }
    return length;
}

void FitFileName(std::string& name, std::size_t room, NameUnits units) {
    const std::size_t limit = room >= kMaxNameLength ? 0 : kMaxNameLength - room;
    std::size_t length = NameLength(name, units);
    while (length > limit && !name.empty()) {
        // Drop the last character whole: its continuation bytes and its lead byte.
        std::size_t start = name.size() - 1;
        while (start > 0 && IsContinuationByte(name[start])) --start;
        length -= NameLength(std::string_view(name).substr(start), units);
        name.erase(start);
    }
}
