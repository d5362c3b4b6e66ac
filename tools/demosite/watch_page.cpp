/*
 * Builds a video's HTML watch page and the media addresses it points to. RenderWatchPage writes
 * the title in the form the video asks for, then its stream map as a percent-encoded flash
 * variable, as a JSON player config, both, or only a video id. Each map entry comes from MapEntry,
 * which joins a media address, a signature, a quality name, a fallback host and the format code,
 * in an order that depends on the form. MediaAddress makes the /videoplayback addresses the
 * server's Media handler reads, followed by the video's own fault parameters, and PercentEncode is
 * shared with the server.
 */
#include "tools/demosite/watch_page.h"

#include <cstdio>
#include <functional>

namespace demosite {
namespace {

// Codes not listed here, 18 among them, are named "medium".
std::string QualityName(int formatCode) {
    switch (formatCode) {
        case 0:
        case 5:
            return "small";
        case 35:
        case 44:
            return "large";
        case 22:
        case 45:
            return "hd720";
        case 37:
            return "hd1080";
        case 38:
            return "highres";
        default:
            return "medium";
    }
}

// A made-up but stable signature, so that a test can recognise it in the media address.
std::string Signature(const std::string& id, int formatCode) {
    // std::hash of a string is fixed only within one build of the standard library, so the
    // signature repeats across runs of the same program.
    const std::size_t hash = std::hash<std::string>{}(id + "/" + std::to_string(formatCode));
    char text[48];
    // Two hex fields from one hash: the full value in at least 16 digits, then the value shifted
    // right by 7 and cut to 32 bits.
    std::snprintf(text, sizeof text, "%016zX.%08X", hash, static_cast<unsigned>(hash >> 7));
    return text;
}

// The JSON form writes "&" as the JSON escape, the parameter form writes it plainly and
// percent-encodes the whole map afterwards.
std::string MapEntry(const Video& video, int code, const std::string& baseUrl, bool json) {
    const std::string amp = json ? "\\u0026" : "&";
    // The address is encoded once here; the parameter form encodes the whole map again, so inside
    // flashvars it ends up encoded twice.
    const std::string url = "url=" + PercentEncode(MediaAddress(baseUrl, video, code));
    const std::string itag = "itag=" + std::to_string(code);
    const std::string rest = "sig=" + Signature(video.id, code) + amp +
                             "quality=" + QualityName(code) + amp +
                             "fallback_host=cache1.demosite.example";
    // Both orders occur on real sites: the format code first, or the address first.
    return json ? itag + amp + url + amp + rest : url + amp + rest + amp + itag;
}

std::string Map(const Video& video, const std::string& baseUrl, bool json) {
    std::string map;
    for (int code : video.formats) {
        // Entries are joined by commas; a video with no formats gives an empty map.
        if (!map.empty()) map += ",";
        map += MapEntry(video, code, baseUrl, json);
    }
    return map;
}

std::string FormatList(const Video& video) {
    std::string list;
    for (int code : video.formats) {
        // The comma is written already encoded as %2C, so formats {22, 18} give "22%2C18" in both
        // forms.
        if (!list.empty()) list += "%2C";
        list += std::to_string(code);
    }
    return list;
}

}  // namespace

std::string PercentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned char so a byte above 0x7F splits into two hex digits: 0xE9 becomes "%E9",
    // and "a b" becomes "a%20b".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string MediaAddress(const std::string& baseUrl, const Video& video, int formatCode) {
    std::string address = baseUrl + "/videoplayback?id=" + PercentEncode(video.id) +
                          "&itag=" + std::to_string(formatCode) + "&key=dm1";
    // mediaQuery is appended unencoded, so its "&"-separated pairs reach the server as separate
    // parameters.
    if (!video.mediaQuery.empty()) address += "&" + video.mediaQuery;
    return address;
}

std::string RenderWatchPage(const Video& video, const std::string& baseUrl) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    if (video.titleForm == TitleForm::Meta)
        page += "<meta name=\"title\" content=\"" + video.title + "\">\n";
    else if (video.titleForm == TitleForm::TitleElement)
        page += "<title>" + video.title + "</title>\n";
    page += "<meta name=\"description\" content=\"A video of the local video site\">\n";
    page +=
        "<link rel=\"stylesheet\" href=\"/player.css\">\n</head>\n<body>\n<div "
        "id=\"player\"></div>\n";

    // MapForm::Both makes both flags true and the page carries both scripts.
    const bool parameter = video.mapForm == MapForm::Parameter || video.mapForm == MapForm::Both;
    const bool json = video.mapForm == MapForm::Json || video.mapForm == MapForm::Both;
    if (parameter) {
        // The map is the last flash variable; the comma after the closing quote ends its last
        // entry.
        std::string vars = "fs=1&fmt_list=" + FormatList(video);
        if (video.hasVideoId) vars += "&video_id=" + PercentEncode(video.id);
        // Encoding the map as a whole keeps its "&" and "," from splitting the flashvars string.
        vars += "&url_encoded_fmt_stream_map=" + PercentEncode(Map(video, baseUrl, false));
        page += "<script>\nvar flashvars = \"" + vars + "\", swf = \"/player.swf\";\n</script>\n";
    }
    if (json) {
        page +=
            "<script>\nvar ytplayer = ytplayer || {};\nytplayer.config = {\"url\": "
            "\"/player.swf\", \"args\": {";
        page += "\"fmt_list\": \"" + FormatList(video) + "\", ";
        if (video.hasVideoId) page += "\"video_id\": \"" + video.id + "\", ";
        // jsonKeyBlank decides whether a space follows the colon of this key.
        page += video.jsonKeyBlank ? "\"url_encoded_fmt_stream_map\": \""
                                   : "\"url_encoded_fmt_stream_map\":\"";
        page += Map(video, baseUrl, true);
        page += "\", \"length_seconds\": \"3\", \"fs\": \"1\"}};\n</script>\n";
    }
    // Without a map the page carries the video id alone.
    if (video.mapForm == MapForm::None && video.hasVideoId)
        page += "<script>\nvar args = {\"video_id\": \"" + video.id + "\"};\n</script>\n";
    // extraPage lands before "</body>", so the /page handler, which cuts at the last "</body>",
    // keeps it.
    page += video.extraPage;
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace demosite
