/*
 * Turns a watch page into a media address for one format code. It finds the stream map, either in
 * JSON form or as a URL-encoded parameter, and undoes its escaping. It then cuts out the
 * comma-separated entry holding that itag, decodes it and drops the itag field. Finally it renames
 * sig to signature and moves the url field's value to the front. An empty result means no
 * video_id, no map, or no such code.
 */
#include "page_reader.h"

#include <cctype>

namespace demosite_test {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is never rescanned.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool AfterMarker(const std::string& text, const std::string& marker, std::string& result) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t start = at + marker.size();
    const std::size_t next = text.find(marker, start);
    // Keeps the text after the first marker up to the next occurrence of the marker, or to the end
    // of the text.
    result = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
    return true;
}

}  // namespace

std::string MediaAddressFromPage(const std::string& page, int formatCode) {
    if (page.find("video_id") == std::string::npos) return {};
    std::string map;
    // The JSON form is tried first. Removing the backslashes and then turning u0026 into & yields
    // a plain query string.
    if (AfterMarker(page, "\"url_encoded_fmt_stream_map\": \"", map)) {
        ReplaceAll(map, "\\", "");
        ReplaceAll(map, "u0026", "&");
    } else if (AfterMarker(page, "url_encoded_fmt_stream_map=", map)) {
        map = UrlDecode(map);
    } else {
        return {};
    }
    const std::size_t position = map.find("itag=" + std::to_string(formatCode));
    if (position == std::string::npos) return {};
    // The entry runs from the start of the map to the comma after the match. It is then cut back
    // to just after the previous comma, and a closing quote of the JSON string is dropped.
    std::string entry = map.substr(0, map.find(',', position));
    if (!entry.empty() && entry.back() == '"') entry.pop_back();
    if (const std::size_t comma = entry.rfind(','); comma != std::string::npos)
        entry.erase(0, comma + 1);

    entry = UrlDecode(entry);
    ReplaceAll(entry, "%3A", ":");
    // "&itag=" is preferred so the field leaves together with its leading &. At the start of the
    // entry only "itag=" is present, five characters long; the digits after it go too.
    std::size_t itag = entry.find("&itag=");
    std::size_t markerLength = 6;
    if (itag == std::string::npos) {
        itag = entry.find("itag=");
        markerLength = 5;
    }
    if (itag != std::string::npos) {
        std::size_t end = itag + markerLength;
        while (end < entry.size() && std::isdigit(static_cast<unsigned char>(entry[end]))) ++end;
        entry.erase(itag, end - itag);
    }
    ReplaceAll(entry, "sig=", "signature=");
    for (std::size_t url = entry.find("url="); url != std::string::npos; url = entry.find("url=")) {
        std::string before = entry.substr(0, url);
        std::string after = entry.substr(url + 4);
        if (!before.starts_with("&")) after += "&";
        if (before.ends_with("&")) before.pop_back();
        entry = after + before;
    }
    ReplaceAll(entry, "|", "");
    return entry;
}

}  // namespace demosite_test
