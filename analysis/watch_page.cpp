#include <algorithm>

#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::FindText;
using analysis_detail::ReplaceAll;

namespace {

// The stream map as a JSON string value, or as a percent-encoded page parameter. Both markers
// hold the key, which occurs once in each, so one walk over the key's occurrences finds the
// first of each marker and the next of the same kind, where two walks of the page would.
constexpr std::string_view kMapKey = "url_encoded_fmt_stream_map";
constexpr std::string_view kJsonMapMarker = "\"url_encoded_fmt_stream_map\": \"";
constexpr std::string_view kParameterMapMarker = "url_encoded_fmt_stream_map=";

struct MarkerSpan {
    std::size_t start = std::string_view::npos;  // just after the first marker
    std::size_t end = std::string_view::npos;    // at the next marker of the same kind
    bool Found() const { return start != std::string_view::npos; }
};

// Notes a marker that starts at markerAt: the first one opens the span, the next one that
// begins after it closes the span.
void Record(MarkerSpan& span, std::size_t markerAt, std::size_t markerSize) {
    if (!span.Found()) {
        span.start = markerAt + markerSize;
    } else if (span.end == std::string_view::npos && markerAt >= span.start) {
        span.end = markerAt;
    }
}

// The JSON string value that starts the text, without its closing quote: it ends at the first
// quote that no backslash escapes, judged on the raw text since the backslashes go later. A value
// that is never closed runs to the end of the text.
std::string_view JsonStringValue(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;  // the escaped character, whatever it is
        } else if (text[at] == '"') {
            return text.substr(0, at);
        }
    }
    return text;
}

// The parameter form is percent-encoded as a whole, so none of these occurs raw inside it: the
// first one ends the map, be it the next parameter, the attribute's or string's quote, or a tag.
constexpr std::string_view kParameterEnd = "&\"'< \t\n\r\f\v";

// The stream map text of the page, without what follows the map.
bool FindStreamMap(const analysis_detail::PageText& page, std::string& streamMap) {
    const std::string_view pageText = page.bytes;
    MarkerSpan json, parameter;
    for (std::size_t key = FindText(pageText, kMapKey); key != std::string_view::npos;
         key = FindText(pageText, kMapKey, key + kMapKey.size())) {
        if (key > 0 && pageText.substr(key - 1).starts_with(kJsonMapMarker)) {
            Record(json, key - 1, kJsonMapMarker.size());
            if (json.end != std::string_view::npos) break;  // the JSON form wins; it is complete
        }
        if (pageText.substr(key).starts_with(kParameterMapMarker))
            Record(parameter, key, kParameterMapMarker.size());
    }
    const auto text = [&](const MarkerSpan& span) {
        return pageText.substr(span.start, span.end == std::string_view::npos
                                               ? std::string_view::npos
                                               : span.end - span.start);
    };
    if (json.Found()) {
        // The value ends at an ASCII quote, so its end is the same in the bytes as in the text.
        streamMap = analysis_detail::PieceText(JsonStringValue(text(json)), page.reading);
        analysis_detail::RemoveAll(streamMap, '\\');
        ReplaceAll(streamMap, "u0026", "&");
        return true;
    }
    if (parameter.Found()) {
        const std::string_view found = text(parameter);
        const std::string_view bytes = found.substr(0, found.find_first_of(kParameterEnd));
        streamMap =
            analysis_detail::UrlDecodeText(analysis_detail::PieceText(bytes, page.reading), true);
        return true;
    }
    return false;
}

}  // namespace

int AnalyseWatchPage(std::string_view pageBytes, std::int32_t downloadKind,
                     std::int32_t& qualityIndex, JobHost* window,
                     const MediaHeaderQuery& queryHeaders, std::string& mediaAddress,
                     std::string& extension, std::string& title, std::uint64_t& contentLength,
                     std::string* why) {
    const auto noStream = [why](std::string_view reason) {
        if (why) *why = reason;
        return kAnalyseNoStream;
    };
    // The page is searched as it came; only the map and the title are read as text.
    const analysis_detail::PageText page = analysis_detail::ReadPage(pageBytes);
    if (FindText(page.bytes, "video_id") == std::string_view::npos)
        return noStream("The address does not lead to a video page");

    std::string streamMap;
    if (!FindStreamMap(page, streamMap)) return noStream("The video page offers no stream");
    std::int32_t chosenIndex = 0;
    if (!ChooseFormat(streamMap, downloadKind, qualityIndex, window, chosenIndex))
        return noStream("The video is not offered in the quality asked for");
    qualityIndex = chosenIndex;

    std::string address = MediaAddressFromEntry(streamMap);
    // The page names the address: only the web may be asked, never a file, a share or a
    // server of another protocol, whatever the system's HTTP layer would be willing to open.
    if (!IsWebAddress(address))
        return noStream("The video page names no web address for its stream");
    std::string contentType;
    if (!queryHeaders || !queryHeaders(address, contentLength, contentType)) return noStream("");
    std::string streamExtension = ExtensionForContentType(contentType);
    if (streamExtension.empty())
        return noStream(contentType.empty()
                            ? "The server did not say what the stream is"
                            : "The stream is no video the program knows (" + contentType + ")");
    extension = std::move(streamExtension);
    mediaAddress = std::move(address);

    // Looked for only now, in the whole page, once the stream has passed its header check.
    return analysis_detail::ExtractPageTitle(page.bytes, page.reading, title)
               ? kAnalyseStreamAndTitle
               : kAnalyseNoTitle;
}
