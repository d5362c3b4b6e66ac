#include "analysis/analysis.h"
#include "analysis/text_util.h"

std::string RewriteEmbedAddress(std::string address, std::string_view videoSiteHost) {
    // Exact and case-sensitive: an https address, or any other form, is fetched as typed.
    const std::string host(videoSiteHost);
    analysis_detail::ReplaceAll(address, "http://" + host + "/v/", "http://" + host + "/watch?v=");
    return address;
}
