#include <cstdint>
#include <cstring>

#include "analysis/analysis.h"

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text, or, when it is malformed, the negated
// length of its maximal subpart (at least one byte), the unit that one U+FFFD replaces.
int SequenceLength(const unsigned char* text, std::size_t available) {
    const unsigned char lead = text[0];
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range allowed for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    if (available < 2 || text[1] < low || text[1] > high) return -1;
    for (int i = 2; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= available || text[i] < 0x80 || text[i] > 0xBF) return -i;
    }
    return length;
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned char HexValue(unsigned char c) {
    if (c <= '9') return static_cast<unsigned char>(c - '0');
    if (c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return static_cast<unsigned char>(c - 'a' + 10);
}

}  // namespace

std::string Utf8ToText(std::string_view bytes) {
    if (const void* zero = std::memchr(bytes.data(), 0, bytes.size())) {
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
    }
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::string result;
    result.reserve(size);
    std::size_t i = 0;
    std::size_t copiedUpTo = 0;  // well-formed bytes are copied in runs, not one by one
    while (i < size) {
        // Watch pages are mostly ASCII: skip eight such bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text + i, sizeof word);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        while (i < size && text[i] < 0x80) ++i;
        if (i == size) break;
        const int length = SequenceLength(text + i, size - i);
        if (length > 0) {
            i += static_cast<std::size_t>(length);
            continue;
        }
        result.append(bytes.data() + copiedUpTo, i - copiedUpTo);
        result.append(kReplacementCharacter);
        i += static_cast<std::size_t>(-length);
        copiedUpTo = i;
    }
    result.append(bytes.data() + copiedUpTo, size - copiedUpTo);
    return result;
}

std::string UrlDecode(std::string_view text) {
    // The text is already in the narrow encoding, UTF-8, so there is nothing to convert first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string decoded;
    decoded.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        const std::size_t runStart = i;
        while (i < size && bytes[i] != '%' && bytes[i] != '+') ++i;
        decoded.append(text.data() + runStart, i - runStart);
        if (i == size) break;
        if (bytes[i] == '+') {
            decoded.push_back(' ');
            ++i;
        } else if (i + 2 < size && IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2])) {
            decoded.push_back(static_cast<char>((HexValue(bytes[i + 1]) << 4) | HexValue(bytes[i + 2])));
            i += 3;
        } else {
            decoded.push_back('%');
            ++i;
        }
    }
    return Utf8ToText(decoded);
}
