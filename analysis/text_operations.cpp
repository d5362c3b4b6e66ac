#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::ReplaceAll;

bool ExtractAfterMarker(std::string_view text, std::string_view marker, std::string& result) {
    const std::size_t found = text.find(marker);
    if (found == std::string_view::npos) return false;
    const std::size_t start = found + marker.size();
    const std::size_t next = text.find(marker, start);
    result.assign(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    return true;
}

void DecodeHtmlEntities(std::string& text) {
    // The order is part of the behaviour: "&amp;" comes after "&lt;" and "&gt;" but before
    // "&#39;", so "&amp;#39;" ends as an apostrophe while "&amp;lt;" stays "&lt;".
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&nbsp;", " ");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&#39;", "'");
}
