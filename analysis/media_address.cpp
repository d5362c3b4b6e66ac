#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::IsAsciiDigit;
using analysis_detail::RemoveAll;
using analysis_detail::ReplaceAll;

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Removes the first "&itag=" (or, without one, the first "itag=") with the digits behind it.
// The media address carries its own copy of the format code, so one of the two must go.
void DropFormatCodeParameter(std::string& entry) {
    std::string_view marker = "&itag=";
    std::size_t start = entry.find(marker);
    if (start == std::string::npos) {
        marker = "itag=";
        start = entry.find(marker);
        if (start == std::string::npos) return;
    }
    std::size_t end = start + marker.size();
    while (end < entry.size() && IsAsciiDigit(entry[end])) ++end;
    entry.erase(start, end - start);
}

// Moves the url= value to the front, once per "url=" in the entry. Each round splits the entry
// at its first "url=" into before and after, and makes it after + "&" + before (without
// doubling or trailing the "&"). The piece a round moves to the back is empty or starts with
// "&", so no round can form a new "url=", and the outcome of all rounds is the last piece
// followed by every earlier piece in order, each put through the same "&" rule. Building
// that directly keeps an entry full of "url=" linear instead of quadratic.
void MoveMediaAddressFirst(std::string& entry) {
    constexpr std::string_view kUrl = "url=";
    std::size_t found = entry.find(kUrl);
    if (found == std::string::npos) return;
    std::string moved;  // the earlier pieces, as they end up behind the last one
    std::size_t start = 0;
    while (found != std::string::npos) {
        std::string_view before(entry.data() + start, found - start);
        if (!before.starts_with('&')) moved.push_back('&');
        if (before.ends_with('&')) before.remove_suffix(1);
        moved.append(before);
        start = found + kUrl.size();
        found = entry.find(kUrl, start);
    }
    entry.erase(0, start);
    entry.append(moved);
}

}  // namespace

std::string MediaAddressFromEntry(std::string_view chosenEntry) {
    std::string entry = UrlDecode(chosenEntry);
    ReplaceAll(entry, "%3A", ":");
    DropFormatCodeParameter(entry);
    ReplaceAll(entry, "sig=", "signature=");
    MoveMediaAddressFirst(entry);
    RemoveAll(entry, '|');
    return entry;
}

bool IsWebAddress(std::string_view address) {
    const auto startsWithAnyCase = [&](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (AsciiLower(address[i]) != scheme[i]) return false;
        }
        return true;
    };
    return startsWithAnyCase("http://") || startsWithAnyCase("https://");
}

std::string ExtensionForContentType(std::string_view contentType) {
    struct Known {
        std::string_view type;
        std::string_view extension;
    };
    static constexpr Known kKnown[] = {
        {"video/x-flv", ".flv"},
        {"video/mp4", ".mp4"},
        {"video/webm", ".mkv"},
    };
    for (const Known& known : kKnown) {
        if (contentType.size() != known.type.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < contentType.size() && same; ++i)
            same = AsciiLower(contentType[i]) == known.type[i];
        if (same) return std::string(known.extension);
    }
    return {};
}
