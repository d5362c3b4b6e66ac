#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::RemoveAll;
using analysis_detail::ReplaceAll;

namespace {

// The stream map as a JSON string value, and as a percent-encoded page parameter.
constexpr std::string_view kJsonMapMarker = "\"url_encoded_fmt_stream_map\": \"";
constexpr std::string_view kParameterMapMarker = "url_encoded_fmt_stream_map=";

// The stream map text of the page, still holding everything that follows the map.
bool FindStreamMap(std::string_view pageText, std::string& streamMap) {
    if (ExtractAfterMarker(pageText, kJsonMapMarker, streamMap)) {
        RemoveAll(streamMap, '\\');
        ReplaceAll(streamMap, "u0026", "&");
        return true;
    }
    if (ExtractAfterMarker(pageText, kParameterMapMarker, streamMap)) {
        streamMap = UrlDecode(streamMap);
        return true;
    }
    return false;
}

}  // namespace

int AnalyseWatchPage(std::string_view pageBytes, std::int32_t downloadKind,
                     std::int32_t& qualityIndex, JobHost* window,
                     const MediaHeaderQuery& queryHeaders, std::string& mediaAddress,
                     std::string& extension, std::string& title, std::uint64_t& contentLength) {
    const std::string pageText = Utf8ToText(pageBytes);
    if (pageText.find("video_id") == std::string::npos) return kAnalyseNoStream;

    std::string streamMap;
    if (!FindStreamMap(pageText, streamMap)) return kAnalyseNoStream;
    std::int32_t chosenIndex = 0;
    if (!ChooseFormat(streamMap, downloadKind, qualityIndex, window, chosenIndex)) {
        return kAnalyseNoStream;
    }
    qualityIndex = chosenIndex;

    std::string address = MediaAddressFromEntry(streamMap);
    std::string contentType;
    if (!queryHeaders || !queryHeaders(address, contentLength, contentType)) return kAnalyseNoStream;
    std::string streamExtension = ExtensionForContentType(contentType);
    if (streamExtension.empty()) return kAnalyseNoStream;
    extension = std::move(streamExtension);
    mediaAddress = std::move(address);

    // Looked for only now, in the whole page, once the stream has passed its header check.
    return ExtractTitle(pageText, title) ? kAnalyseStreamAndTitle : kAnalyseNoTitle;
}
