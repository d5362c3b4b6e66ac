#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Search, replace and remove helpers shared by the analysis files. Watch pages run to megabytes
// and most searches cross all of it, so these are the hot loops of the analysis. Every helper
// makes one left-to-right pass and never looks again at text it has just put in.
namespace analysis_detail {

// Position of the first occurrence of needle at or after from; npos when there is none.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0);

// The text between the first marker and the next one (or the end); false without a marker.
bool TextAfterMarker(std::string_view text, std::string_view marker, std::string_view& result);

// Replaces every occurrence of from (non-empty) by to.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// Removes every occurrence of the character.
inline void RemoveAll(std::string& text, char character) {
    text.erase(std::remove(text.begin(), text.end(), character), text.end());
}

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of bytes that is well-formed UTF-8 and holds no zero byte.
std::size_t WellFormedLength(std::string_view bytes);

// How a watch page's bytes read as text. Only the pieces the analysis keeps are converted,
// never the whole page, which may be tens of megabytes: every marker is ASCII, and each reading
// leaves ASCII bytes as they are and makes none of other bytes, so a piece cut at markers reads
// as the same text as that part of the whole page would.
enum class PageReading {
    AsIs,         // well-formed UTF-8 throughout
    Utf8,         // UTF-8 with malformed sequences, each of which reads as U+FFFD
    Windows1252,  // no UTF-8, and its meta tag names ISO-8859-1 or Windows-1252
};
struct PageText {
    std::string_view bytes;  // the page up to its first zero byte, as it came
    PageReading reading = PageReading::AsIs;
};
PageText ReadPage(std::string_view pageBytes);
// A piece of a page's bytes (without zero bytes) as UTF-8 text.
std::string PieceText(std::string_view piece, PageReading reading);
// ExtractTitle on a page's bytes, read as reading says.
bool ExtractPageTitle(std::string_view pageBytes, PageReading reading, std::string& title);

// UrlDecode for text known to be well-formed UTF-8 without zero bytes (wellFormed), which
// then needs no second check unless an escape gave a byte outside plain ASCII.
std::string UrlDecodeText(std::string_view text, bool wellFormed);

}  // namespace analysis_detail
