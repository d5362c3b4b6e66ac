#include "analysis/text_util.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace analysis_detail {

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t size = needle.size();
    if (from > text.size()) return std::string_view::npos;
    if (size < 2) return text.find(needle, from);
    // Markers begin with letters that script text is full of, where a search that stops at
    // every first letter crawls. Test eight positions at a time for the first and the last
    // letter both matching (the zero-byte test on the words xor-ed with each letter), and
    // compare in full only there. A flag may be set wrongly above a true match, never missed.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::uint64_t first = kOnes * static_cast<unsigned char>(needle.front());
    const std::uint64_t last = kOnes * static_cast<unsigned char>(needle.back());
    const char* data = text.data();
    std::size_t i = from;
    for (; i + size - 1 + 8 <= text.size(); i += 8) {
        std::uint64_t atFirst, atLast;
        std::memcpy(&atFirst, data + i, 8);
        std::memcpy(&atLast, data + i + size - 1, 8);
        atFirst ^= first;
        atLast ^= last;
        std::uint64_t candidates =
            ((atFirst - kOnes) & ~atFirst) & ((atLast - kOnes) & ~atLast) & kHighBits;
        while (candidates) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(candidates)) / 8;
            if (std::memcmp(data + at, needle.data(), size) == 0) return at;
            candidates &= candidates - 1;
        }
    }
    return text.find(needle, i);
}

bool TextAfterMarker(std::string_view text, std::string_view marker, std::string_view& result) {
    const std::size_t found = FindText(text, marker);
    if (found == std::string_view::npos) return false;
    const std::size_t start = found + marker.size();
    const std::size_t next = FindText(text, marker, start);
    result =
        text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    return true;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t found = FindText(text, from);
    if (found == std::string::npos) return;
    if (to.size() <= from.size()) {
        // Shrinking or same size: compact in place. The write position never passes the read
        // position, so the text still to be searched is never overwritten.
        char* data = text.data();
        std::size_t write = found;
        std::size_t read = found;
        while (found != std::string::npos) {
            std::memmove(data + write, data + read, found - read);
            write += found - read;
            if (!to.empty()) std::memcpy(data + write, to.data(), to.size());
            write += to.size();
            read = found + from.size();
            found = FindText(text, from, read);
        }
        std::memmove(data + write, data + read, text.size() - read);
        text.resize(write + text.size() - read);
        return;
    }
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    while (found != std::string::npos) {
        result.append(text, start, found - start);
        result.append(to);
        start = found + from.size();
        found = FindText(text, from, start);
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

}  // namespace analysis_detail
