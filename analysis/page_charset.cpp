#include <algorithm>
#include <array>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/text_util.h"

namespace {

// Where a page names its encoding: a meta tag near its start. Browsers look at the first
// 1024 bytes for it, and so does the analysis.
constexpr std::size_t kDeclarationWindow = 1024;

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The labels that browsers read as Windows-1252, of which ISO-8859-1 is a part.
bool IsLatinLabel(std::string_view label) {
    for (const std::string_view latin :
         {"iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "latin1", "l1", "windows-1252",
          "cp1252", "x-cp1252", "cp819", "ibm819", "csisolatin1"}) {
        if (label == latin) return true;
    }
    return false;
}

// Windows-1252 from 0x80 to 0x9F in UTF-8; the five bytes it leaves undefined keep their C1
// code point. From 0xA0 on, each byte is the code point of its value.
constexpr std::array<std::string_view, 32> kHighControls = {
    "\u20AC", "\u0081", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021",
    "\u02C6", "\u2030", "\u0160", "\u2039", "\u0152", "\u008D", "\u017D", "\u008F",
    "\u0090", "\u2018", "\u2019", "\u201C", "\u201D", "\u2022", "\u2013", "\u2014",
    "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "\u009D", "\u017E", "\u0178"};

}  // namespace

bool DeclaresLatinCharset(std::string_view pageBytes) {
    std::string head(pageBytes.substr(0, kDeclarationWindow));
    std::transform(head.begin(), head.end(), head.begin(), AsciiLower);
    // The first declaration counts, as in a browser.
    const std::size_t at = head.find("charset=");
    if (at == std::string::npos) return false;
    std::size_t start = at + 8;
    while (start < head.size() && (head[start] == '"' || head[start] == '\'' || head[start] == ' '))
        ++start;
    const std::size_t end = std::min(head.find_first_of("\"'; >/\t\r\n", start), head.size());
    return IsLatinLabel(std::string_view(head).substr(start, end - start));
}

namespace analysis_detail {

PageText ReadPage(std::string_view pageBytes) {
    const std::string_view text = pageBytes.substr(0, pageBytes.find('\0'));
    // A page whose bytes are all well-formed UTF-8 is its own text; one that is not, but says
    // it is Latin-1, keeps its accented letters.
    if (WellFormedLength(pageBytes) == pageBytes.size()) return {text, PageReading::AsIs};
    return {text, DeclaresLatinCharset(pageBytes) ? PageReading::Windows1252 : PageReading::Utf8};
}

std::string PieceText(std::string_view piece, PageReading reading) {
    switch (reading) {
        case PageReading::Utf8:
            return Utf8ToText(piece);
        case PageReading::Windows1252:
            return Windows1252ToText(piece);
        default:
            return std::string(piece);
    }
}

}  // namespace analysis_detail

std::string Windows1252ToText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes.substr(0, bytes.find('\0'))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else if (byte < 0xA0) {
            text += kHighControls[byte - 0x80];
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}
