#include "analysis/analysis.h"
#include "app/settings.h"
#include "app/web_addresses.h"
#include "net/http_answer.h"
#include "net/web_grab.h"

int AnalyseVideoPage(std::string address, std::int32_t& qualityIndex, JobHost* window,
                     CWebGrab& grabber, std::string& mediaAddress, std::string& extension,
                     std::string& title, std::uint64_t& contentLength, std::int32_t downloadKind,
                     int retries) {
    address = RewriteEmbedAddress(std::move(address), GetWebAddress(WebAddress::VideoSiteHost));
    // An address typed without its scheme ("www.host/watch?v=ID") is a web page's, as in a
    // browser. Other text that is no web address (a note, a file's path) is not handed to the
    // transfer layer, whose words for it would mean nothing to the user.
    if (!address.empty() && address.find("://") == std::string::npos &&
        address.find_first_of(" \t\r\n") == std::string::npos)
        address.insert(0, "http://");
    if (!IsWebAddress(address)) {
        grabber.PostCause(CauseKind::Page, "This is not a web address (http:// or https://)");
        return kAnalyseNoStream;
    }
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
    std::string why;
    const int result = AnalyseWatchPage(page, downloadKind, qualityIndex, window, queryHeaders,
                                        mediaAddress, extension, title, contentLength, &why);
    // An error page is no video page either; its status says more than its missing parts.
    const std::uint32_t status = grabber.PageStatus();
    if (result == kAnalyseNoStream && status > 399 && grabber.m_lStop.load() == 0)
        grabber.PostCause(CauseKind::Server, HttpStatusText(status));
    else if (result == kAnalyseNoStream && !why.empty() && grabber.m_lStop.load() == 0)
        grabber.PostCause(CauseKind::Page, why);
    return result;
}
