#include "analysis/analysis.h"
#include "analysis/text_util.h"

using analysis_detail::ReplaceAll;

bool ExtractAfterMarker(std::string_view text, std::string_view marker, std::string& result) {
    std::string_view found;
    if (!analysis_detail::TextAfterMarker(text, marker, found)) return false;
    result.assign(found);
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
