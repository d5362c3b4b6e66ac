/*
 * Small readers of a server's answer: status checks, a Content-Length number, and header values
 * trimmed of spaces and tabs and lowered before they are compared.
 */
#include "net/http_answer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

std::string HttpStatusText(std::uint32_t status) {
    return "The server answered with HTTP status " + std::to_string(status);
}

bool IsSuccess(std::uint32_t status) {
    return status >= 200 && status <= 299;
}

std::optional<std::uint64_t> ParseLength(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or blanks, so "+12", " 12" and "12 " all fail, as does a number
    // past 2^64 − 1.
    if (error != std::errc() || next != end || text.empty()) return std::nullopt;
    return value;
}

namespace {

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

std::string ContentCoding(std::string_view contentEncoding) {
    return Lowered(TrimmedBlanks(contentEncoding));
}

bool IsCompressed(const std::optional<std::string>& contentEncoding) {
    if (!contentEncoding) return false;
    const std::string coding = ContentCoding(*contentEncoding);
    // A header of only blanks, or "Identity" in any case, counts as no coding.
    return !coding.empty() && coding != "identity";
}

std::string StrongEntityTag(const std::optional<std::string>& etag) {
    if (!etag) return {};
    const std::string_view tag = TrimmedBlanks(*etag);
    const bool strong = tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
                        tag.substr(1, tag.size() - 2).find('"') == std::string_view::npos;
    return strong ? std::string(tag) : std::string();
}

std::string MediaType(std::string_view contentType) {
    // With no ';' find gives npos and substr keeps the whole text: "Video/MP4; codecs=x" becomes
    // "video/mp4".
    return Lowered(TrimmedBlanks(contentType.substr(0, contentType.find(';'))));
}
