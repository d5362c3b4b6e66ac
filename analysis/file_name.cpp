#include "analysis/file_name.h"

#include <algorithm>

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A character of four UTF-8 bytes lies beyond U+FFFF: two UTF-16 units.
std::size_t Utf16Units(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

}  // namespace

void MakeFileNameSafe(std::string& text) {
    // All removed characters are ASCII, so removing them never splits a UTF-8 sequence.
    constexpr std::string_view kUnsafe = ":\"*?<>|/\\";
    const auto removed = [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || kUnsafe.find(c) != std::string_view::npos;
    };
    text.erase(std::remove_if(text.begin(), text.end(), removed), text.end());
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
