#include "analysis/analysis.h"
#include "app/settings.h"
#include "app/web_addresses.h"
#include "net/web_grab.h"

int AnalyseVideoPage(std::string address, std::int32_t& qualityIndex, JobHost* window,
                     CWebGrab& grabber, std::string& mediaAddress, std::string& extension,
                     std::string& title, std::uint64_t& contentLength, std::int32_t downloadKind,
                     int retries) {
    address = RewriteEmbedAddress(std::move(address), GetWebAddress(WebAddress::VideoSiteHost));
    std::string page;
    if (!grabber.FetchPage(window, address, page, retries)) return kAnalyseNoStream;
    // The page's texts reach the window before any question of the format choice.
    grabber.AnnounceWaiting();

    // The kind is read once the page is in, as the window thread may change it meanwhile.
    if (downloadKind < 0) downloadKind = g_settings.Type.load();
    const MediaHeaderQuery queryHeaders = [&](const std::string& media, std::uint64_t& length,
                                              std::string& contentType) {
        std::string lastModified;
        std::uint32_t statusCode = 0;
        return grabber.QueryHeaders(window, media, lastModified, length, contentType, statusCode,
                                    retries);
    };
    return AnalyseWatchPage(page, downloadKind, qualityIndex, window, queryHeaders, mediaAddress,
                            extension, title, contentLength);
}
