#include "cli/printable.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Sequence {
    std::size_t length = 1;  // bytes taken from the text
    bool wellFormed = false;
};

// The UTF-8 sequence at the start of text (which is not empty). A broken one is its lead byte
// and the continuation bytes it did get, so that it is replaced as one. The limits on the
// second byte keep out overlong forms, surrogates and code points past U+10FFFF.
Sequence NextSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() < 2) return {1, false};
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return {1, false};
    for (std::size_t i = 2; i < length; ++i) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return {i, false};
    }
    return {length, true};
}

bool IsControl(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first < 0x20 || first == 0x7F;
    return first == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    while (!text.empty()) {
        const Sequence next = NextSequence(text);
        const std::string_view sequence = text.substr(0, next.length);
        if (!next.wellFormed) {
            printable += kReplacement;
        } else if (IsControl(sequence)) {
            printable += ' ';
        } else {
            printable += sequence;
        }
        text.remove_prefix(next.length);
    }
    return printable;
}
