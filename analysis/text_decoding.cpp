#include <bit>
#include <cstdint>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::WellFormedLength;

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text, or, when it is malformed, the negated
// length of its maximal subpart (at least one byte), the unit that one U+FFFD replaces.
inline int SequenceLength(const unsigned char* text, std::size_t available) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return lead == 0 ? -1 : 1;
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

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t LoadWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Non-zero when one of the eight bytes of word equals byte (the classic zero-byte test).
std::uint64_t HasByte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kOnes * byte);
    return (x - kOnes) & ~x & kHighBits;
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned char HexValue(unsigned char c) {
    if (c <= '9') return static_cast<unsigned char>(c - '0');
    if (c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return static_cast<unsigned char>(c - 'a' + 10);
}

// Length of the longest well-formed prefix of text[0, size), which holds no zero byte.
std::size_t WellFormedRun(const unsigned char* text, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        // Watch pages are mostly ASCII: skip such bytes 32 and then eight at a time, and from a
        // word that holds other bytes, straight to the first of them.
        while (i + 32 <= size && ((LoadWord(text + i) | LoadWord(text + i + 8) |
                                   LoadWord(text + i + 16) | LoadWord(text + i + 24)) &
                                  kHighBits) == 0) {
            i += 32;
        }
        if (i == size) break;
        if (i + 8 <= size) {
            const std::uint64_t high = LoadWord(text + i) & kHighBits;
            if (high == 0) {
                i += 8;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
        } else if (text[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = SequenceLength(text + i, size - i);
        if (length < 0) return i;
        i += static_cast<std::size_t>(length);
    }
    return size;
}

// The length of the text: the bytes before the first zero byte.
std::size_t TextLength(std::string_view bytes) {
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data())
                : bytes.size();
}

}  // namespace

namespace analysis_detail {

std::size_t WellFormedLength(std::string_view bytes) {
    return WellFormedRun(reinterpret_cast<const unsigned char*>(bytes.data()), TextLength(bytes));
}

}  // namespace analysis_detail

std::string Utf8ToText(std::string_view bytes) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = TextLength(bytes);
    std::size_t i = WellFormedRun(text, size);
    std::string result(bytes.substr(0, i));
    std::size_t copiedUpTo = i;  // well-formed bytes are copied in runs, not one by one
    while (i < size) {
        const int length = SequenceLength(text + i, size - i);  // malformed: negative
        result.append(bytes.data() + copiedUpTo, i - copiedUpTo);
        result.append(kReplacementCharacter);
        i += static_cast<std::size_t>(-length);
        copiedUpTo = i;
        i += WellFormedRun(text + i, size - i);
    }
    result.append(bytes.data() + copiedUpTo, i - copiedUpTo);
    return result;
}

namespace analysis_detail {

std::string UrlDecodeText(std::string_view text, bool wellFormed) {
    // The text is already in the narrow encoding, UTF-8, so there is nothing to convert first.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string decoded;
    decoded.reserve(size);
    bool decodedOther = false;  // an escape gave a byte that is not plain ASCII
    std::size_t i = 0;
    while (i < size) {
        const std::size_t runStart = i;
        while (i + 8 <= size) {
            const std::uint64_t word = LoadWord(bytes + i);
            if (HasByte(word, '%') || HasByte(word, '+')) break;
            i += 8;
        }
        while (i < size && bytes[i] != '%' && bytes[i] != '+') ++i;
        decoded.append(text.data() + runStart, i - runStart);
        if (i == size) break;
        if (bytes[i] == '+') {
            decoded.push_back(' ');
            ++i;
        } else if (i + 2 < size && IsHexDigit(bytes[i + 1]) && IsHexDigit(bytes[i + 2])) {
            const unsigned char byte =
                static_cast<unsigned char>((HexValue(bytes[i + 1]) << 4) | HexValue(bytes[i + 2]));
            decodedOther |= byte == 0 || byte >= 0x80;
            decoded.push_back(static_cast<char>(byte));
            i += 3;
        } else {
            decoded.push_back('%');
            ++i;
        }
    }
    // The decoded bytes are read as UTF-8. Well-formed text whose escapes all gave plain ASCII
    // is still well-formed; anything else is checked, most of the time without a copy.
    if (wellFormed && !decodedOther) return decoded;
    if (WellFormedLength(decoded) == decoded.size()) return decoded;
    return Utf8ToText(decoded);
}

}  // namespace analysis_detail

std::string UrlDecode(std::string_view text) {
    return analysis_detail::UrlDecodeText(text, false);
}
