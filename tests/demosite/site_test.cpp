/*
 * Exercises the demo server over real HTTP: catalogue pages, media per format code, the addresses
 * the page reader builds, request recording, scripted update and country replies, and synthetic
 * and oversize bodies. SiteTest gives each test its own started server, so changes made by
 * AddVideo or SetCountryReplies last only for that test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "http_get.h"
#include "page_reader.h"
#include "site_fixture.h"

namespace demosite_test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SiteTest, EveryOfferedFormatOfTheCatalogueLeadsToItsMedia) {
    int checked = 0;
    for (const demosite::Video& video : site.Catalogue()) {
        // Mirrors what MediaAddressFromPage can read: video_id must be present, plus either the
        // JSON key with a blank after the colon or a parameter map beside it. Videos with a
        // mediaQuery are skipped because the query can change the reply, as status=403 does
        // further down.
        const bool readable = video.hasVideoId && video.mapForm != demosite::MapForm::None &&
                              (video.jsonKeyBlank || video.mapForm == demosite::MapForm::Both);
        if (!readable || !video.mediaQuery.empty()) continue;
        const Fetched page = Fetch(site.WatchUrl(video.id));
        ASSERT_EQ(page.status, 200) << video.id;
        for (int code : video.formats) {
            SCOPED_TRACE(video.id + " itag " + std::to_string(code));
            const std::string address = MediaAddressFromPage(page.body, code);
            // ASSERT ends the test at the first bad address, so an empty or foreign address is
            // never fetched.
            ASSERT_TRUE(address.starts_with(site.BaseUrl() + "/videoplayback?")) << address;
            EXPECT_TRUE(Contains(address, "signature=")) << address;
            const Fetched media = Fetch(address);
            EXPECT_EQ(media.error, CURLE_OK);
            EXPECT_EQ(media.status, 200);
            EXPECT_EQ(media.Header("content-type"), demosite::SampleContentType(code));
            // Comparing the announced length with the bytes received shows a truncated transfer.
            EXPECT_EQ(media.Header("content-length"), std::to_string(media.body.size()));
            EXPECT_EQ(media.Header("last-modified"), "Sat, 01 Mar 2025 12:00:00 GMT");
            // EXPECT_TRUE on the comparison avoids gtest printing both bodies in full when they
            // differ.
            EXPECT_TRUE(media.body == SampleBytes(code));
            ++checked;
        }
    }
    // Fails if the filter above skipped every video, which would otherwise pass with nothing
    // checked.
    EXPECT_GT(checked, 0);
}

TEST_F(SiteTest, CatalogueCoversEveryCodeOfTheLaddersInBothMapForms) {
    for (demosite::MapForm form : {demosite::MapForm::Json, demosite::MapForm::Parameter}) {
        // The same codes as the media table. Each must be offered, with video_id, in both the JSON
        // and the parameter form.
        for (int code : {0, 5, 18, 22, 34, 35, 37, 38, 43, 44, 45}) {
            const auto& catalogue = site.Catalogue();
            const bool offered =
                std::any_of(catalogue.begin(), catalogue.end(), [&](const demosite::Video& video) {
                    return video.mapForm == form && video.hasVideoId &&
                           std::find(video.formats.begin(), video.formats.end(), code) !=
                               video.formats.end();
                });
            // The enum class cannot be streamed, hence the cast to int.
            EXPECT_TRUE(offered) << "code " << code << " form " << static_cast<int>(form);
        }
    }
}

TEST_F(SiteTest, DemoVideoGivesTheFlvWithAacAtTheFirstAudioLevel) {
    const Fetched page = Fetch(site.WatchUrl("demo"));
    EXPECT_TRUE(Contains(page.body, "<meta name=\"title\" content=\"Melodrift Demo: Test Tone\">"));
    // The audio ladder at quality 1 tries 34 first.
    const std::string address = MediaAddressFromPage(page.body, 34);
    // A HEAD request gives the length to compare with the sample without downloading the body.
    const Fetched media = Fetch(address, FetchOptions().Head());
    EXPECT_EQ(media.Header("content-type"), "video/x-flv");
    EXPECT_EQ(SampleBytes(34).size(), std::stoul(media.Header("content-length")));
}

struct PageCase {
    const char* id;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST_F(SiteTest, PagesHoldTheMarkersAndTitlesTheirVideoStandsFor) {
    const std::string json = "\"url_encoded_fmt_stream_map\": \"";
    // The two JSON keys differ only by the blank after the colon. The reader looks only for the
    // spaced key, so the no-blank pages must carry the unspaced one and not the spaced one.
    const std::string jsonNoBlank = "\"url_encoded_fmt_stream_map\":\"";
    const std::string parameter = "url_encoded_fmt_stream_map=";
    const std::vector<PageCase> cases = {
        {"demo",
         {json, "\\u0026", "video_id", "itag=34\\u0026url=http%3A%2F%2F127.0.0.1"},
         {parameter, "<title>"}},
        {"all-param",
         {parameter, "itag%3D38", "<title>YouTube - Every Format (parameter map)</title>"},
         {json, "itag=", "meta name=\"title\""}},
        {"both-forms", {json, parameter}, {}},
        {"title-element", {"<title>YouTube - Some Title</title>"}, {"meta name=\"title\""}},
        {"unsafe-title", {"content=\"AC/DC: Back in Black?\">"}, {}},
        {"no-title", {json}, {"<title>", "meta name=\"title\""}},
        {"no-video-id", {json}, {"video_id"}},
        {"no-blank", {jsonNoBlank}, {json, parameter}},
        {"no-blank-both", {jsonNoBlank, parameter}, {json}},
        {"no-map", {"video_id"}, {"url_encoded_fmt_stream_map"}},
        {"numbered-7", {"content=\"Numbered Video 7\">", "itag=18\\u0026"}, {"itag=34"}},
        {"numbered-123456789", {"content=\"Numbered Video 123456789\">"}, {}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.id);
        const Fetched page = Fetch(site.WatchUrl(c.id));
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
        for (const std::string& text : c.present) EXPECT_TRUE(Contains(page.body, text)) << text;
        for (const std::string& text : c.absent) EXPECT_FALSE(Contains(page.body, text)) << text;
    }
    // Rejected ids: no number, a non-digit, a negative, ten digits, no dash. Nine digits are
    // served above, so the limit lies between nine and ten digits.
    for (const std::string id :
         {"numbered-", "numbered-1x", "numbered--1", "numbered-1234567890", "numbered"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Fetch(site.WatchUrl(id)).status, 404);
    }
}

TEST_F(SiteTest, MediaAddressToleratesLeftoverFieldsAndRejectsUnknownCodes) {
    // Extra fields and a trailing & are ignored, and itag alone selects the mp4. An unknown itag
    // or a missing itag gives 404.
    const Fetched media =
        Fetch(Url("/videoplayback?id=demo&key=dm1&signature=AB.CD&quality=hd720&fallback_host=x."
                  "example&itag=22&"));
    EXPECT_EQ(media.status, 200);
    EXPECT_EQ(media.Header("content-type"), "video/mp4");
    EXPECT_EQ(Fetch(Url("/videoplayback?id=demo&itag=99")).status, 404);
    EXPECT_EQ(Fetch(Url("/videoplayback?id=demo")).status, 404);
    EXPECT_EQ(Fetch(site.WatchUrl("no-such-video")).status, 404);
}

TEST_F(SiteTest, AddedVideoReplacesTheOneWithItsIdAndCarriesItsMediaFault) {
    demosite::Video video;
    video.id = "demo";
    video.title = "Replaced";
    video.mapForm = demosite::MapForm::Parameter;
    video.formats = {43};
    video.mediaQuery = "status=403";
    // AddVideo with an existing id replaces that video, and its mediaQuery travels into the media
    // address.
    site.AddVideo(video);
    const Fetched page = Fetch(site.WatchUrl("demo"));
    EXPECT_TRUE(Contains(page.body, "content=\"Replaced\""));
    const std::string address = MediaAddressFromPage(page.body, 43);
    // The parameter form puts the address first, so the rewritten address ends in "&itag=43&".
    EXPECT_TRUE(address.starts_with(site.BaseUrl() +
                                    "/videoplayback?id=demo&key=dm1&status=403&signature="))
        << address;
    EXPECT_TRUE(address.ends_with("&quality=medium&fallback_host=cache1.demosite.example&itag=43&"))
        << address;
    EXPECT_EQ(Fetch(address).status, 403);
    // Even with the 403 status the reply still names the format's content type.
    EXPECT_EQ(Fetch(address).Header("content-type"), "video/webm");
}

TEST_F(SiteTest, RootPageLinksEveryWatchPage) {
    const Fetched root = Fetch(Url("/"));
    ASSERT_EQ(root.status, 200);
    for (const demosite::Video& video : site.Catalogue())
        EXPECT_TRUE(Contains(root.body, "href=\"/watch?v=" + video.id + "\"")) << video.id;
}

TEST_F(SiteTest, CountsConnectionsAndRecordsWhatTheClientSent) {
    site.ClearRecord();
    // Two requests on one handle reuse one connection, so they count once. The separate Fetch
    // below opens a second connection.
    FetchTwiceOnOneHandle(Url("/country"), Url("/php/update.php?m=60002&s=1"));
    EXPECT_EQ(site.ConnectionCount(), 1);
    Fetch(Url("/country"), FetchOptions().Agent("Tester/1.0").With("Pragma: no-cache"));
    EXPECT_EQ(site.ConnectionCount(), 2);

    const auto requests = site.Requests();
    // Requests are kept in arrival order: /country, then the update, then the /country that sent
    // the extra headers. Header names are compared as the client wrote them.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/php/update.php?m=60002&s=1");
    const auto& headers = requests[2].headers;
    auto has = [&](const std::string& name, const std::string& value) {
        return std::find(headers.begin(), headers.end(), std::make_pair(name, value)) !=
               headers.end();
    };
    EXPECT_TRUE(has("User-Agent", "Tester/1.0"));
    EXPECT_TRUE(has("Pragma", "no-cache"));

    // ClearRecord resets both the request list and the connection count.
    site.ClearRecord();
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_EQ(site.ConnectionCount(), 0);
}

TEST_F(SiteTest, UpdateAndCountryRepliesAreSentByteForByte) {
    EXPECT_EQ(Fetch(Url("/php/update.php?m=60002&s=1")).body, "6|2|" + site.BaseUrl() + "/");
    EXPECT_EQ(Fetch(Url("/country")).body, "us");

    // The length constructor keeps the embedded zero byte, so the reply is 7 bytes and
    // content-length must count them raw.
    const std::string odd("6|3\xff\0|x", 7);
    site.SetUpdateReply(odd);
    const Fetched update = Fetch(Url("/php/update.php?m=60002&s=1"));
    EXPECT_EQ(update.body, odd);
    EXPECT_EQ(update.Header("content-length"), "7");
    // An empty reply is still 200 with content-length 0, even without a query string.
    site.SetUpdateReply("");
    const Fetched empty = Fetch(Url("/php/update.php"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(empty.Header("content-length"), "0");

    // Replies are used in order and the last one repeats once the list runs out, as the two "fr"
    // fetches show. SetCountryReply then replaces the list.
    site.SetCountryReplies({"DE", std::string("\xff", 1), "fr"});
    EXPECT_EQ(Fetch(Url("/country")).body, "DE");
    EXPECT_EQ(Fetch(Url("/country")).body, "\xff");
    EXPECT_EQ(Fetch(Url("/country")).body, "fr");
    EXPECT_EQ(Fetch(Url("/country")).body, "fr");
    site.SetCountryReply("gb");
    EXPECT_EQ(Fetch(Url("/country")).body, "gb");
}

TEST_F(SiteTest, SyntheticBodyIsPositionalAndResumable) {
    const Fetched whole = Fetch(Url("/bytes?size=1000003"));
    ASSERT_EQ(whole.body.size(), 1000003u);
    std::string expected(whole.body.size(), '\0');
    // The expected body comes from FillSynthetic at offset 0, because the content depends only on
    // the byte's position.
    demosite::FillSynthetic(0, expected.data(), expected.size());
    EXPECT_TRUE(whole.body == expected);
    EXPECT_EQ(demosite::SyntheticByte(8 * 0x0102), 0x02);
    EXPECT_EQ(demosite::SyntheticByte(8 * 0x0102 + 1), 0x01);

    // ResumeFrom(123457) sends "bytes=123457-". The server answers 206 with exactly the tail from
    // that offset.
    const Fetched rest = Fetch(Url("/bytes?size=1000003"), FetchOptions().ResumeFrom(123457));
    EXPECT_EQ(rest.status, 206);
    EXPECT_TRUE(rest.body == expected.substr(123457));

    // Several GiB: only the headers, the body is never held anywhere.
    const Fetched huge = Fetch(Url("/bytes?size=5368709120"), FetchOptions().Head());
    EXPECT_EQ(huge.Header("content-length"), "5368709120");
    EXPECT_EQ(huge.Header("content-type"), "application/octet-stream");
    // A non-numeric size is refused with 400.
    EXPECT_EQ(Fetch(Url("/bytes?size=abc")).status, 400);
}

TEST_F(SiteTest, OversizePagesAndRawBytes) {
    // 0 and 10 are only checked for exact length. From 5000 up the body must be a full watch page,
    // padded to the size, that ends in a closing comment and still yields an address for code 34.
    for (std::uint64_t size : {0ull, 10ull, 5000ull, 3ull * 1024 * 1024}) {
        SCOPED_TRACE(size);
        const Fetched page = Fetch(Url("/page?size=" + std::to_string(size)));
        EXPECT_EQ(page.body.size(), size);
        if (size >= 5000) {
            EXPECT_TRUE(Contains(page.body, "video_id"));
            EXPECT_TRUE(page.body.ends_with("-->\n</body>\n</html>\n"));
            EXPECT_FALSE(MediaAddressFromPage(page.body, 34).empty());
        }
    }
    const Fetched raw = Fetch(Url("/raw?hex=ff00C3283c"));
    // The hex digits may be upper or lower case, and the bytes come back raw, zero byte included.
    EXPECT_EQ(raw.body, std::string("\xff\x00\xc3\x28\x3c", 5));
    EXPECT_EQ(raw.Header("content-type"), "text/html");
    // Odd-length hex and non-hex characters are both refused with 400.
    EXPECT_EQ(Fetch(Url("/raw?hex=f")).status, 400);
    EXPECT_EQ(Fetch(Url("/raw?hex=zz")).status, 400);
}

}  // namespace
}  // namespace demosite_test
