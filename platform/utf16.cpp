/*
 * Converts between UTF-8 and UTF-16 by way of whole code points. DecodeUtf8 reads one code point
 * from UTF-8, UTF-16 carries it as one unit or a surrogate pair, and AppendUtf8 writes it back as
 * UTF-8. Malformed input becomes U+FFFD and clears the ok flag that the public functions report
 * through exact.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos], advancing pos; kReplacement for a malformed sequence
// (which consumes its lead byte and the continuation bytes that were valid so far).
char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool& ok) {
    const auto lead = static_cast<std::uint8_t>(text[pos++]);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 to FF would exceed
    // U+10FFFF. Those leads, like stray continuation bytes, fail at once.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
        ok = false;
        return kReplacement;
    }
    for (int i = 0; i < length; ++i) {
        if (pos >= text.size() || (static_cast<std::uint8_t>(text[pos]) & 0xC0) != 0x80) {
            ok = false;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        code = (code << 6) | (static_cast<std::uint8_t>(text[pos++]) & 0x3F);
    }
    // Overlong forms fall below minimum, sequences from F4 90 up exceed U+10FFFF, and encoded
    // surrogates are rejected too, so all three become U+FFFD.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ok = false;
        return kReplacement;
    }
    return code;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text, bool* exact) {
    std::u16string out;
    // A code point never takes more UTF-16 units than UTF-8 bytes, and a malformed sequence
    // consumes at least one byte for its single unit, so this reservation is never exceeded.
    out.reserve(text.size());
    bool ok = true;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t code = DecodeUtf8(text, pos, ok);
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            // For U+1F600, subtracting 0x10000 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    if (exact) *exact = ok;
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text, bool* exact) {
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        char32_t code = text[pos];
        if (code >= 0xD800 && code <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
            text[pos + 1] <= 0xDFFF) {
            // The ++pos consumes the low surrogate as well, so a pair yields one code point, at
            // most 0x10FFFF.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++pos] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
            ok = false;
        }
        AppendUtf8(out, code);
    }
    if (exact) *exact = ok;
    return out;
}

std::vector<std::uint8_t> NulTerminatedUtf16Le(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    std::vector<std::uint8_t> data;
    data.reserve((wide.size() + 1) * 2);
    for (const char16_t unit : wide) {
        // Low byte first: "A" becomes 41 00, followed by the closing 00 00.
        data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.insert(data.end(), {0, 0});
    return data;
}

}  // namespace platform
