#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::FindText;
using analysis_detail::PageReading;
using analysis_detail::PieceText;
using analysis_detail::RemoveAll;
using analysis_detail::ReplaceAll;

namespace {

constexpr std::string_view kMetaTest = "meta name=\"title\"";
constexpr std::string_view kMetaStart = "<meta name=\"title\"";
constexpr std::string_view kContentPrefix = "content=\"";
constexpr std::string_view kTitleStart = "<title>";
constexpr std::string_view kTitleEnd = "</title>";

// Length in bytes of the white-space character that starts at pos, 0 when there is none.
// Besides the ASCII blanks, the Unicode spaces that break lines or words count; the no-break
// spaces (U+00A0, U+2007, U+202F) do not, as they are part of a name when someone typed them.
std::size_t WhiteSpaceAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const auto byte = [&](std::size_t i) {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead == ' ' || (lead >= 0x09 && lead <= 0x0D)) return 1;
    if (lead == 0xC2 && byte(1) == 0x85) return 2;                     // U+0085
    if (lead == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (lead == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    if (lead == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (lead == 0xE2 && byte(1) == 0x80) {
        const unsigned last = byte(2);
        if ((last >= 0x80 && last <= 0x8A && last != 0x87) || last == 0xA8 || last == 0xA9) {
            return 3;  // U+2000..U+200A, U+2028, U+2029
        }
    }
    return 0;
}

void TrimStart(std::string& text) {
    std::size_t start = 0;
    while (std::size_t length = WhiteSpaceAt(text, start)) start += length;
    text.erase(0, start);
}

void TrimEnd(std::string& text) {
    for (;;) {
        const std::size_t size = text.size();
        if (size >= 1 && WhiteSpaceAt(text, size - 1) == 1) {
            text.pop_back();
        } else if (size >= 2 && WhiteSpaceAt(text, size - 2) == 2) {
            text.resize(size - 2);
        } else if (size >= 3 && WhiteSpaceAt(text, size - 3) == 3) {
            text.resize(size - 3);
        } else {
            return;
        }
    }
}

bool TitleFromMeta(std::string_view pageText, PageReading reading, std::string& title) {
    // The working text runs from the marker to the next one (or the end of the page) and is
    // then cut before its first ">". As the marker holds no ">", that is the text up to the
    // first ">" unless another marker comes first: then nothing. Looking no further than that
    // ">" keeps a megabyte page from being searched to its end for a second marker.
    std::size_t start = 0;
    const std::size_t marker = FindText(pageText, kMetaStart);
    if (marker != std::string_view::npos) start = marker + kMetaStart.size();
    const std::size_t close = pageText.find('>', start);
    std::string working;
    if (close != std::string_view::npos) {
        const std::string_view upToClose = pageText.substr(start, close - start);
        if (marker == std::string_view::npos ||
            FindText(upToClose, kMetaStart) == std::string_view::npos) {
            working = PieceText(upToClose, reading);
        }
    }
    DecodeHtmlEntities(working);
    ReplaceAll(working, kContentPrefix, "");
    RemoveAll(working, '"');
    TrimStart(working);
    TrimEnd(working);
    title = std::move(working);
    return true;
}

bool TitleFromElement(std::string_view pageText, PageReading reading, std::string& title) {
    // As with the meta form: the text between "<title>" and the next one, cut before its first
    // "</title>", is the text up to the first "</title>" unless another "<title>" comes first.
    const std::size_t marker = FindText(pageText, kTitleStart);
    if (marker == std::string_view::npos) return false;
    const std::size_t start = marker + kTitleStart.size();
    const std::size_t end = FindText(pageText, kTitleEnd, start);
    std::string working;
    if (end != std::string_view::npos) {
        const std::string_view upToEnd = pageText.substr(start, end - start);
        if (FindText(upToEnd, kTitleStart) == std::string_view::npos)
            working = PieceText(upToEnd, reading);
    }
    RemoveAll(working, '\t');
    RemoveAll(working, '\r');
    RemoveAll(working, '\n');
    TrimStart(working);
    if (working.starts_with("YouTube")) working.erase(0, 7);
    TrimStart(working);
    if (working.starts_with('-')) working.erase(0, 1);
    if (FindText(working, "Broadcast Yourself") != std::string::npos) return false;
    TrimStart(working);
    TrimEnd(working);
    title = std::move(working);
    return true;
}

// Far beyond any real video's title. A page may put megabytes between its markers; the title
// travels on into rows, notices and the converter's command line, which the system limits
// (32767 characters on Windows, 128 KiB an argument on Linux).
constexpr std::size_t kLongestTitle = 1000;

// Cuts the title to kLongestTitle bytes at a whole character, then trims what the cut exposed.
void CutLongTitle(std::string& title) {
    if (title.size() <= kLongestTitle) return;
    std::size_t end = kLongestTitle;
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    title.resize(end);
    TrimEnd(title);
}

}  // namespace

bool ExtractTitle(std::string_view pageText, std::string& title) {
    return analysis_detail::ExtractPageTitle(pageText, PageReading::AsIs, title);
}

bool analysis_detail::ExtractPageTitle(std::string_view pageBytes, PageReading reading,
                                       std::string& title) {
    const bool found = FindText(pageBytes, kMetaTest) != std::string_view::npos
                           ? TitleFromMeta(pageBytes, reading, title)
                           : TitleFromElement(pageBytes, reading, title);
    if (found) CutLongTitle(title);
    return found;
}
