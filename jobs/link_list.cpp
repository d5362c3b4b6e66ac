/*
 * Splits text at line breaks and blanks into words, sorting each word into the downloadable links
 * or the refused ones, both in the order given. It also builds the one message that names the
 * refused words.
 */
#include "jobs/link_list.h"

#include <cstddef>

namespace {

constexpr std::size_t kNamedAtMost = 10;
constexpr std::size_t kLongestShown = 80;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

char Lower(char c) {
    // Lowers ASCII letters only; the prefixes are written in lower case, so only the text needs
    // lowering.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

// An http or https address with something after the scheme to ask for.
bool IsWebLink(std::string_view word) {
    for (std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(word, scheme) && word.size() > scheme.size() &&
            word[scheme.size()] != '/')
            return true;
    return false;
}

// Cut at a whole UTF-8 character.
std::string Shortened(const std::string& text) {
    if (text.size() <= kLongestShown) return text;
    std::size_t end = kLongestShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
}

}  // namespace

LinkList ReadLinks(std::string_view text) {
    LinkList list;
    while (!text.empty()) {
        const std::size_t lineEnd = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, lineEnd);
        // Each of "\r" and "\n" ends a line, so a "\r\n" pair leaves an empty line between them
        // that gives no words.
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        std::size_t at = 0;
        while (at < line.size() && IsBlank(line[at])) ++at;
        // Only a "#" as the first non-blank character makes the line a comment; a "#" later on
        // stays part of a word.
        if (at < line.size() && line[at] == '#') continue;
        while (at < line.size()) {
            std::size_t end = at;
            while (end < line.size() && !IsBlank(line[end])) ++end;
            const std::string word(line.substr(at, end - at));
            (IsWebLink(word) ? list.links : list.refused).push_back(word);
            at = end;
            while (at < line.size() && IsBlank(line[at])) ++at;
        }
    }
    return list;
}

std::string SkippedLinksText(const std::vector<std::string>& refused) {
    std::string text = "Only http and https links can be downloaded. Skipped:";
    for (std::size_t i = 0; i < refused.size() && i < kNamedAtMost; ++i)
        text += "\n" + Shortened(refused[i]);
    // With 13 refused words, the first ten are named, followed by "and 3 more".
    if (refused.size() > kNamedAtMost)
        text += "\nand " + std::to_string(refused.size() - kNamedAtMost) + " more";
    return text;
}
