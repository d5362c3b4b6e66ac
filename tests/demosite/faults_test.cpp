#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "http_get.h"
#include "page_reader.h"
#include "site_fixture.h"

namespace demosite_test {
namespace {

struct FaultCase {
    std::string target;
    long status;
    std::optional<std::string> type;    // nullopt: no Content-Type header
    std::optional<std::string> length;  // nullopt: no Content-Length header
    std::size_t received;               // body bytes that arrive
    CURLcode error = CURLE_OK;
    long timeoutMs = 20000;
};

TEST_F(SiteTest, FaultParametersShapeTheReply) {
    const std::string octets = "application/octet-stream";
    const std::vector<FaultCase> cases = {
        {"/bytes?size=5000", 200, octets, "5000", 5000},
        {"/bytes?size=5000&status=403", 403, octets, "5000", 5000},
        {"/bytes?size=5000&status=404", 404, octets, "5000", 5000},
        {"/bytes?size=5000&status=500", 500, octets, "5000", 5000},
        {"/bytes?size=5000&notype=1", 200, std::nullopt, "5000", 5000},
        {"/bytes?size=5000&type=text%2Fplain", 200, "text/plain", "5000", 5000},
        {"/bytes?size=300000&nolength=1", 200, octets, std::nullopt, 300000},
        {"/bytes?size=5000&notype=1&nolength=1", 200, std::nullopt, std::nullopt, 5000},
        {"/bytes?size=300000&reset=1000", 200, octets, "300000", 1000, CURLE_PARTIAL_FILE},
        {"/bytes?size=300000&reset=0", 200, octets, "300000", 0, CURLE_PARTIAL_FILE},
        {"/bytes?size=300000&reset=70000&nolength=1", 200, octets, std::nullopt, 70000,
         CURLE_PARTIAL_FILE},
        {"/bytes?size=300000&abort=1000", 200, octets, "300000", 1000, CURLE_RECV_ERROR},
        {"/bytes?size=300000&stall=500", 200, octets, "300000", 500, CURLE_OPERATION_TIMEDOUT,
         1000},
        {"/bytes?size=30000&rate=100000", 200, octets, "30000", 30000},
        {"/bytes?size=5&trickle=50", 200, octets, "5", 5},
        {"/bytes?size=5&trickle=2000", 200, octets, "5", 0, CURLE_OPERATION_TIMEDOUT, 1000},
        {"/bytes?size=5&trickle_head=50", 200, std::nullopt, std::nullopt, 0,
         CURLE_OPERATION_TIMEDOUT, 1000},
        {"/bytes?size=5&hang=1", 0, std::nullopt, std::nullopt, 0, CURLE_OPERATION_TIMEDOUT, 1000},
        {"/raw?hex=414243&status=500", 500, "text/html", "3", 3},
        {"/country?status=404&notype=1", 404, std::nullopt, "2", 2},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.target);
        const Fetched reply = Fetch(Url(c.target), FetchOptions().Timeout(c.timeoutMs));
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Has("content-type"), c.type.has_value());
        EXPECT_EQ(reply.Has("content-length"), c.length.has_value());
        EXPECT_EQ(reply.Header("content-type"), c.type.value_or(""));
        EXPECT_EQ(reply.Header("content-length"), c.length.value_or(""));
        EXPECT_EQ(reply.body.size(), c.received);
        if (c.target.starts_with("/bytes")) {
            std::string expected(reply.body.size(), '\0');
            demosite::FillSynthetic(0, expected.data(), expected.size());
            EXPECT_TRUE(reply.body == expected);
        }
    }
}

// fail_first=K: the first K requests of an address meet the faults, later ones are answered whole.
TEST_F(SiteTest, FaultsCanStrikeOnlyTheFirstRequests) {
    const std::string target =
        "/bytes?size=300000&status=503&retry_after=2&reset=1000&fail_first=2";
    for (int request = 1; request <= 3; ++request) {
        SCOPED_TRACE(request);
        const Fetched reply = Fetch(Url(target));
        const bool failing = request <= 2;
        EXPECT_EQ(reply.status, failing ? 503 : 200);
        EXPECT_EQ(reply.Header("retry-after"), failing ? "2" : "");
        EXPECT_EQ(reply.body.size(), failing ? 1000u : 300000u);
    }
}

// A range from N on is answered with 206 and the rest of the body, unless the site ignores
// ranges or If-Range names another Last-Modified: then 200 and the whole.
TEST_F(SiteTest, RangesAndTheirValidator) {
    struct Case {
        std::string target;
        std::string ifRange;  // empty: none sent
        long status;
        std::string contentRange;
        std::uint64_t firstByte;
    };
    const std::string lastModified = "Sat, 01 Mar 2025 12:00:00 GMT";
    const std::string bytes = "/bytes?size=5000";
    const std::vector<Case> cases = {
        {bytes, "", 206, "bytes 1000-4999/5000", 1000},
        {bytes, "If-Range: " + lastModified, 206, "bytes 1000-4999/5000", 1000},
        {bytes, "If-Range: Sun, 02 Mar 2025 12:00:00 GMT", 200, "", 0},
        {bytes + "&lastmod=Sun%2C%2002%20Mar%202025%2012%3A00%3A00%20GMT",
         "If-Range: " + lastModified, 200, "", 0},
        {bytes + "&nolastmod=1", "If-Range: " + lastModified, 200, "", 0},
        {bytes + "&norange=1", "", 200, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + c.ifRange);
        FetchOptions options = FetchOptions().ResumeFrom(1000);
        if (!c.ifRange.empty()) options.With(c.ifRange);
        const Fetched reply = Fetch(Url(c.target), options);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("content-range"), c.contentRange);
        std::string expected(5000 - c.firstByte, '\0');
        demosite::FillSynthetic(c.firstByte, expected.data(), expected.size());
        EXPECT_TRUE(reply.body == expected) << reply.body.size();
    }
    EXPECT_EQ(Fetch(Url(bytes + "&lastmod=X")).Header("last-modified"), "X");
}

TEST_F(SiteTest, LastModifiedOnMediaAndBytesUnlessLeftOut) {
    EXPECT_EQ(Fetch(Url("/bytes?size=10")).Header("last-modified"),
              "Sat, 01 Mar 2025 12:00:00 GMT");
    EXPECT_FALSE(Fetch(Url("/bytes?size=10&nolastmod=1")).Has("last-modified"));
    EXPECT_FALSE(Fetch(Url("/videoplayback?id=demo&itag=18&nolastmod=1")).Has("last-modified"));
    EXPECT_FALSE(Fetch(site.WatchUrl("demo")).Has("last-modified"));
}

TEST_F(SiteTest, RedirectsKeepTheRestOfTheAddress) {
    const Fetched same = Fetch(Url("/videoplayback?id=demo&redirect=1&itag=18&signature=A.B"));
    EXPECT_EQ(same.status, 302);
    EXPECT_EQ(same.Header("location"), Url("/videoplayback?id=demo&itag=18&signature=A.B"));
    EXPECT_EQ(Fetch(same.Header("location")).Header("content-type"), "video/mp4");

    const Fetched elsewhere = Fetch(Url("/bytes?size=10&redirect_to=file%3A%2F%2F%2Fetc%2Fpasswd"));
    EXPECT_EQ(elsewhere.status, 302);
    EXPECT_EQ(elsewhere.Header("location"), "file:///etc/passwd");
}

TEST_F(SiteTest, CatalogueMediaFaultsReachTheRewrittenAddress) {
    struct Case {
        const char* id;
        long status;
        bool typed;
    };
    for (const Case& c : {Case{"media-403", 403, true}, Case{"media-500", 500, true},
                          Case{"media-notype", 200, false}, Case{"media-redirect", 302, false}}) {
        SCOPED_TRACE(c.id);
        const std::string address = MediaAddressFromPage(Fetch(site.WatchUrl(c.id)).body, 18);
        const Fetched media = Fetch(address, FetchOptions().Head());
        EXPECT_EQ(media.status, c.status);
        EXPECT_EQ(media.Header("content-type") == "video/mp4", c.typed);
    }
    const std::string text = MediaAddressFromPage(Fetch(site.WatchUrl("media-text")).body, 18);
    EXPECT_EQ(Fetch(text, FetchOptions().Head()).Header("content-type"), "text/plain");
}

// A media address that has expired: the first request (the header query) gets the media, the
// next the error page.
TEST_F(SiteTest, ExpiredMediaAnswersForbiddenAfterItsUses) {
    const std::string address =
        MediaAddressFromPage(Fetch(site.WatchUrl("media-expired")).body, 18);
    const Fetched first = Fetch(address, FetchOptions().Head());
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.Header("content-type"), "video/mp4");
    const Fetched later = Fetch(address);
    EXPECT_EQ(later.status, 403);
    EXPECT_EQ(later.Header("content-type"), "text/html");
    EXPECT_EQ(later.body, "<html>Forbidden</html>");
}

// A client that never gives up must not keep Stop() waiting, whether the transfer stalls or
// crawls; the client sees its transfer fail.
TEST(SiteStop, ReturnsWhileTransfersStallOrCrawl) {
    for (const char* fault : {"stall=100", "rate=1000", "stall=0&nolength=1"}) {
        SCOPED_TRACE(fault);
        demosite::Server site;
        ASSERT_TRUE(site.Start(0));
        Fetched reply;
        std::thread client([&] {
            reply = Fetch(site.BaseUrl() + "/bytes?size=10000000&" + fault,
                          FetchOptions().Timeout(120000));
        });
        while (site.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        site.Stop();
        client.join();
        EXPECT_NE(reply.error, CURLE_OK);
        EXPECT_LT(reply.body.size(), 10000000u);
    }
}

TEST(SiteStop, StalledClientThatLeavesFreesTheServer) {
    demosite::Server site;
    ASSERT_TRUE(site.Start(0));
    const Fetched reply =
        Fetch(site.BaseUrl() + "/bytes?size=1000&stall=10", FetchOptions().Timeout(500));
    EXPECT_EQ(reply.error, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(reply.body.size(), 10u);
    // The server keeps answering others meanwhile and after.
    EXPECT_EQ(Fetch(site.BaseUrl() + "/country").body, "us");
    site.Stop();
    site.Stop();
}

TEST(SiteStart, FixedPortInUseIsRefused) {
    demosite::Server first;
    ASSERT_TRUE(first.Start(0));
    demosite::Server second;
    EXPECT_FALSE(second.Start(first.Port()));
}

}  // namespace
}  // namespace demosite_test
