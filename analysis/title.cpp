#include "analysis/analysis.h"
#include "analysis/text_util.h"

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
    if (lead == 0xC2 && byte(1) == 0x85) return 2;                                 // U+0085
    if (lead == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;              // U+1680
    if (lead == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;              // U+3000
    if (lead == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;              // U+205F
    if (lead == 0xE2 && byte(1) == 0x80) {
        const unsigned last = byte(2);
        if ((last >= 0x80 && last <= 0x8A && last != 0x87) || last == 0xA8 || last == 0xA9) {
            return 3;                                         // U+2000..U+200A, U+2028, U+2029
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

// Keeps the text in front of the first occurrence of end; without one, nothing is kept.
void CutBefore(std::string& text, std::string_view end) {
    const std::size_t found = text.find(end);
    text.resize(found == std::string::npos ? 0 : found);
}

bool TitleFromMeta(std::string_view pageText, std::string& title) {
    std::string working;
    if (!ExtractAfterMarker(pageText, kMetaStart, working)) working.assign(pageText);
    CutBefore(working, ">");
    DecodeHtmlEntities(working);
    ReplaceAll(working, kContentPrefix, "");
    RemoveAll(working, '"');
    TrimStart(working);
    TrimEnd(working);
    title = std::move(working);
    return true;
}

bool TitleFromElement(std::string_view pageText, std::string& title) {
    std::string working;
    if (!ExtractAfterMarker(pageText, kTitleStart, working)) return false;
    CutBefore(working, kTitleEnd);
    RemoveAll(working, '\t');
    RemoveAll(working, '\r');
    RemoveAll(working, '\n');
    TrimStart(working);
    if (working.starts_with("YouTube")) working.erase(0, 7);
    TrimStart(working);
    if (working.starts_with('-')) working.erase(0, 1);
    if (working.find("Broadcast Yourself") != std::string::npos) return false;
    TrimStart(working);
    TrimEnd(working);
    title = std::move(working);
    return true;
}

}  // namespace

bool ExtractTitle(std::string_view pageText, std::string& title) {
    if (pageText.find(kMetaTest) != std::string_view::npos) return TitleFromMeta(pageText, title);
    return TitleFromElement(pageText, title);
}
