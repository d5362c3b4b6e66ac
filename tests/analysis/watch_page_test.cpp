#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "scripted_host.h"
#include "tests/support/stream_map.h"

namespace {

using namespace std::string_literals;

struct Case {
    std::string input;
    std::string expected;
};

TEST(MediaAddressFromEntry, WorkedExamples) {
    // M = P&itag=22&Q with P = http://media.test/videoplayback?id=7 and Q = expire=9.
    const Case cases[] = {
        {"itag=22&url=http://media.test/videoplayback?id=7&itag=22&expire=9&sig=S",
         "http://media.test/videoplayback?id=7&expire=9&signature=S&itag=22"},
        {"url=http://media.test/videoplayback?id=7&itag=5&expire=9&sig=S&itag=5",
         "http://media.test/videoplayback?id=7&expire=9&signature=S&itag=5&"},
        // The same first example as the map carries it, the address percent-encoded.
        {"itag=22&url=http%3A%2F%2Fmedia.test%2Fvideoplayback%3Fid%3D7%26itag%3D22%26expire%3D9&"
         "sig=S",
         "http://media.test/videoplayback?id=7&expire=9&signature=S&itag=22"},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaAddressFromEntry(c.input), c.expected) << c.input;
}

TEST(MediaAddressFromEntry, RewritesEachFieldAsTold) {
    const Case cases[] = {
        {"a=1&url=X&url=Y", "Y&a=1&X"},           // two "url=": moved twice
        {"url=h|x&sig=a|b", "hx&signature=ab&"},  // "|" removed everywhere
        {"url=http%253A//h", "http://h&"},        // "%3A" left by the decoding
        {"xsig=1&signature=2&url=h", "h&xsignature=1&signature=2"},
        {"itag=18&sig=A", "&signature=A"},             // no "&itag=": the first "itag="
        {"url=h&itag=&x=1", "h&x=1&"},                 // the marker goes without digits
        {"itag=5&url=h?x&itag=17", "h?x&itag=5"},      // "&itag=" before any "itag="
        {"url=h&itag=5&v=1&itag=6", "h&v=1&itag=6&"},  // only once
        {"&url=h", "h"},                               // before "&": no "&" added
        {"url=", "&"},
        {"no fields at all", "no fields at all"},
        {"a+b&url=h", "h&a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaAddressFromEntry(c.input), c.expected) << c.input;
}

// The address moves to the front by repeated rounds; the rewrite computes the outcome of all
// rounds at once. Compare with the rounds played out on entries full of separators.
std::string RoundsPlayedOut(std::string entry) {
    for (std::size_t found; (found = entry.find("url=")) != std::string::npos;) {
        std::string before = entry.substr(0, found);
        std::string after = entry.substr(found + 4);
        if (!before.starts_with('&')) after += '&';
        if (before.ends_with('&')) before.pop_back();
        entry = after + before;
    }
    return entry;
}

TEST(MediaAddressFromEntry, MovesTheAddressAsRepeatedRoundsWould) {
    const std::string entries[] = {
        "url=url=",
        "&url=&",
        "url=&url=",
        "&&url=&&",
        "a&url=b&url=&c&url=d&",
        "uurl==url=l=",
        "&url=a&&url=&b&url=url=&",
        "x&&",
        "url=url=url=url=&&&",
    };
    for (const std::string& entry : entries) {
        EXPECT_EQ(MediaAddressFromEntry(entry), RoundsPlayedOut(entry)) << entry;
    }
}

TEST(ExtensionForContentType, ComparesTheWholeTypeInAnyCase) {
    const Case cases[] = {
        {"video/x-flv", ".flv"},
        {"video/mp4", ".mp4"},
        {"video/webm", ".mkv"},
        {"VIDEO/MP4", ".mp4"},
        {"Video/WebM", ".mkv"},
        {"video/X-FLV", ".flv"},
        {"video/mp4; codecs=\"avc1\"", ""},
        {" video/mp4", ""},
        {"video/mp4 ", ""},
        {"audio/mp4", ""},
        {"video/mkv", ""},
        {"", ""},
        {"text/html", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtensionForContentType(c.input), c.expected) << c.input;
}

// The first bytes of what a server sent, against the container its Content-Type promised.
TEST(StartsAsStream, TheBodyMustBeginAsItsContainer) {
    struct Case {
        std::string start;
        std::string extension;
        bool stream;
    };
    const std::string ftyp =
        "\0\0\0\x20"
        "ftypisom"s;
    const std::string ebml = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"s;
    const Case cases[] = {
        {"FLV\x01\x05\0\0\0\x09"s, ".flv", true},
        {ftyp, ".mp4", true},
        {"\0\0\0\x08"
         "free"
         "\0\0\0\x20"
         "ftyp"s,
         ".mp4", true},
        {"\0\0\x10\0"
         "moov"s,
         ".mp4", true},
        {"\0\0\0\x2C"
         "sidx"s,
         ".mp4", true},  // a fragmented stream's first segment
        {"\0\0\x02\0"
         "moof"s,
         ".mp4", true},
        {ebml, ".mkv", true},
        {"<html><body>Sign in</body></html>", ".mp4", false},
        {"<!DOCTYPE html>", ".flv", false},
        {"", ".mp4", false},
        {"\0\0\0"s, ".mp4", false},
        {"FL", ".flv", false},
        {ftyp, ".flv", false},  // a real stream, but not the promised container
        {"FLV\x01"s, ".mkv", false},
        {ebml, ".mp4", false},
        {ftyp, ".mp3", false},  // no container this analysis names
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsAsStream(c.start, c.extension), c.stream)
            << c.start << " as " << c.extension;
    }
}

TEST(RewriteEmbedAddress, OnlyTheExactEmbedFormOnTheSiteHost) {
    const std::string host = "127.0.0.1:8080";
    const Case cases[] = {
        {"http://127.0.0.1:8080/v/abc", "http://127.0.0.1:8080/watch?v=abc"},
        {"http://127.0.0.1:8080/v/abc&feature=x", "http://127.0.0.1:8080/watch?v=abc&feature=x"},
        {"https://127.0.0.1:8080/v/abc", "https://127.0.0.1:8080/v/abc"},
        {"HTTP://127.0.0.1:8080/v/abc", "HTTP://127.0.0.1:8080/v/abc"},
        {"http://127.0.0.1:8080/V/abc", "http://127.0.0.1:8080/V/abc"},
        {"http://other.test/v/abc", "http://other.test/v/abc"},
        {"http://127.0.0.1:8080/watch?v=abc", "http://127.0.0.1:8080/watch?v=abc"},
        {"http://127.0.0.1:8080/v/a http://127.0.0.1:8080/v/b",
         "http://127.0.0.1:8080/watch?v=a http://127.0.0.1:8080/watch?v=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewriteEmbedAddress(c.input, host), c.expected) << c.input;
}

// AnalyseWatchPage with the media headers supplied by the test.
class WatchPageTest : public testing::Test {
protected:
    int Analyse(const std::string& page, int kind, int quality) {
        qualityIndex = quality;
        const MediaHeaderQuery query = [this](const std::string& address, std::uint64_t& length,
                                              std::string& type) {
            queried.push_back(address);
            if (!headersOk) return false;
            length = replyLength;
            type = replyType;
            return true;
        };
        return AnalyseWatchPage(page, kind, qualityIndex, &host, query, mediaAddress, extension,
                                title, contentLength);
    }

    ScriptedHost host;
    bool headersOk = true;
    std::string replyType = "video/mp4";
    std::uint64_t replyLength = 4242;

    std::int32_t qualityIndex = 0;
    std::vector<std::string> queried;
    std::string mediaAddress = "unset", extension = "unset", title = "unset";
    std::uint64_t contentLength = 0;
};

constexpr int kAudio = 0;
constexpr int kVideo = 1;

// Entries as the site writes them: the media address percent-encoded inside url=.
std::string Entry(int code) {
    return "url=http%3A%2F%2Fmedia.test%2Fvideoplayback%3Fid%3Dv1%26itag%3D" +
           std::to_string(code) + "%26expire%3D9&sig=S" + std::to_string(code) +
           "&itag=" + std::to_string(code);
}
std::string Media(int code) {
    return "http://media.test/videoplayback?id=v1&expire=9&signature=S" + std::to_string(code) +
           "&itag=" + std::to_string(code) + "&";
}

std::string Map(const std::vector<int>& codes) {
    std::string map;
    for (std::size_t i = 0; i < codes.size(); ++i) map += (i ? "," : "") + Entry(codes[i]);
    return map;
}

std::string JsonMap(const std::vector<int>& codes,
                    std::string_view key = "\"url_encoded_fmt_stream_map\": \"") {
    return std::string(key) + testsupport::JsonEscapedMap(Map(codes)) + "\", \"fmt_list\": \"x\"";
}

std::string ParameterMap(const std::vector<int>& codes) {
    return "url_encoded_fmt_stream_map=" + testsupport::ParameterEncodedMap(Map(codes)) +
           "&fmt_list=x";
}

std::string Page(const std::string& body,
                 const std::string& head = R"(<meta name="title" content="Night &amp; Day">)") {
    return "<html><head>" + head + "</head><body><script>var video_id = 'v1'; " + body +
           "</script></body></html>";
}

TEST_F(WatchPageTest, JsonForm) {
    EXPECT_EQ(Analyse(Page("var c = {" + JsonMap({22, 18, 5}) + "};"), kAudio, 1),
              kAnalyseStreamAndTitle);
    EXPECT_EQ(queried, std::vector<std::string>{Media(18)});
    EXPECT_EQ(mediaAddress, Media(18));
    EXPECT_EQ(extension, ".mp4");
    EXPECT_EQ(title, "Night & Day");
    EXPECT_EQ(contentLength, 4242u);
    EXPECT_EQ(qualityIndex, 1);
}

TEST_F(WatchPageTest, ParameterFormIsDecodedTwice) {
    replyType = "video/x-flv";
    EXPECT_EQ(Analyse(Page("flashvars = '" + ParameterMap({34, 5}) + "';"), kVideo, 6),
              kAnalyseStreamAndTitle);
    EXPECT_EQ(mediaAddress, Media(34));
    EXPECT_EQ(extension, ".flv");
    EXPECT_EQ(qualityIndex, 1);  // the level that supplied it, not "Best Available"
    EXPECT_EQ(host.selections, std::vector<int>{1});
}

TEST_F(WatchPageTest, BothFormsReadTheJsonForm) {
    const std::string page = Page(ParameterMap({43}) + " " + JsonMap({18}));
    EXPECT_EQ(Analyse(page, kVideo, 1), kAnalyseStreamAndTitle);
    EXPECT_EQ(mediaAddress, Media(18));
}

TEST_F(WatchPageTest, JsonKeyWithoutTheBlankIsNotAMap) {
    EXPECT_EQ(Analyse(Page(JsonMap({18}, "\"url_encoded_fmt_stream_map\":\"")), kVideo, 1),
              kAnalyseNoStream);
    EXPECT_TRUE(queried.empty());
    // ... unless the parameter form is there too.
    EXPECT_EQ(
        Analyse(Page(JsonMap({18}, "\"url_encoded_fmt_stream_map\":\"") + ParameterMap({43, 5})),
                kVideo, 1),
        kAnalyseStreamAndTitle);
    EXPECT_EQ(mediaAddress, Media(43));
}

TEST_F(WatchPageTest, TheMapEndsAtTheNextMarkerOfItsForm) {
    struct Case {
        const char* name;
        std::string page;
        int quality;  // video ladder
        int result;
    };
    const std::string json = "\"url_encoded_fmt_stream_map\": \"";
    const std::string parameter = "url_encoded_fmt_stream_map=";
    const Case cases[] = {
        // 240p (index 0) looks for code 5 and asks nothing when it is missing.
        {"JSON, code in the first map",
         json + "itag=5&url=http://a, " + json + "itag=18&url=http://b,", 0,
         kAnalyseStreamAndTitle},
        {"JSON, code only after the second marker",
         json + "itag=18&url=http://a, " + json + "itag=5&url=http://b,", 0, kAnalyseNoStream},
        {"parameter, code only after the second marker",
         parameter + "itag%3D18%26url%3Da%2C " + parameter + "itag%3D5,", 0, kAnalyseNoStream},
        {"a parameter marker does not end a JSON map",
         json + "itag=18&url=http://a, " + parameter + "itag=5&url=http://b,", 0,
         kAnalyseStreamAndTitle},
        {"a parameter map ends before a JSON key without the blank",
         parameter + "itag%3D18%2C \"url_encoded_fmt_stream_map\":\"itag=5,", 0, kAnalyseNoStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Analyse(Page(c.page), kVideo, c.quality), c.result);
    }
}

// The map is only the string value or the parameter: what follows it on the page (the closing
// brace of its object, the next parameter, the attribute's quote, a tag) is no part of its last
// entry's address.
TEST_F(WatchPageTest, TheMapEndsWhereItsValueEnds) {
    struct Case {
        const char* name;
        std::string body;
        std::string address;
    };
    const std::string json =
        "\"url_encoded_fmt_stream_map\": \"" + testsupport::JsonEscapedMap(Map({22, 18}));
    const std::string parameter =
        "url_encoded_fmt_stream_map=" + testsupport::ParameterEncodedMap(Map({22, 18}));
    const Case cases[] = {
        {"JSON, last value of its object", "var c = {\"a\": 1, " + json + "\"}", Media(18)},
        {"JSON, then the script ends", json + "\"</script>", Media(18)},
        {"JSON, an escaped quote stays inside",
         R"("url_encoded_fmt_stream_map": "itag=18\u0026url=http:\/\/m.test\/v?q=\"x\"\u0026sig=Z"})",
         "http://m.test/v?q=\"x\"&signature=Z"},
        {"JSON, an escaped backslash does not escape the quote",
         R"("url_encoded_fmt_stream_map": "itag=18\u0026url=http:\/\/h\\"})", "http://h"},
        {"parameter, then the attribute's quote", "<embed flashvars=\"" + parameter + "\">",
         Media(18)},
        {"parameter, then a tag", parameter + "</embed>", Media(18)},
        {"parameter, then the next parameter", parameter + "&fs=1", Media(18)},
        {"parameter, then a single quote", "flashvars = '" + parameter + "';", Media(18)},
        {"parameter, then a blank", parameter + " more", Media(18)},
        {"parameter, then a line break", parameter + "\nmore", Media(18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mediaAddress = "unset";
        EXPECT_EQ(Analyse(Page(c.body), kVideo, 1), kAnalyseStreamAndTitle);
        EXPECT_EQ(mediaAddress, c.address);
    }
}

TEST_F(WatchPageTest, BackslashesAndEveryU0026GoFromTheJsonMap) {
    const std::string page = Page(
        R"("url_encoded_fmt_stream_map": "itag=18\u0026url=http:\/\/m.test\/v?a=u0026b\u0026sig=x", "more": 1)");
    EXPECT_EQ(Analyse(page, kVideo, 1), kAnalyseStreamAndTitle);
    EXPECT_EQ(mediaAddress, "http://m.test/v?a=&b&signature=x");
}

TEST_F(WatchPageTest, FailuresGiveNoStreamAndLeaveTheAddressAlone) {
    struct Failure {
        const char* name;
        std::string page;
        int quality;
        bool headersOk;
        std::string type;
        bool asksHeaders;
    };
    const Failure failures[] = {
        {"no video_id", "<html>" + JsonMap({18}) + "</html>", 1, true, "video/mp4", false},
        {"no map", Page("nothing"), 1, true, "video/mp4", false},
        {"nothing chosen", Page(JsonMap({22})), 0, true, "video/mp4", false},
        {"index out of range", Page(JsonMap({22})), 9, true, "video/mp4", false},
        {"headers fail", Page(JsonMap({18})), 1, false, "video/mp4", true},
        {"content type with parameters", Page(JsonMap({18})), 1, true, "video/mp4; codecs=avc1",
         true},
        {"other content type", Page(JsonMap({18})), 1, true, "text/html", true},
        {"no content type", Page(JsonMap({18})), 1, true, "", true},
        {"zero byte before the map", Page("\0"s + JsonMap({18})), 1, true, "video/mp4", false},
        {"zero byte before video_id", "\0"s + Page(JsonMap({18})), 1, true, "video/mp4", false},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        queried.clear();
        headersOk = f.headersOk;
        replyType = f.type;
        EXPECT_EQ(Analyse(f.page, kVideo, f.quality), kAnalyseNoStream);
        EXPECT_EQ(queried.size(), f.asksHeaders ? 1u : 0u);
        EXPECT_EQ(mediaAddress, "unset");
        EXPECT_EQ(extension, "unset");
        EXPECT_EQ(qualityIndex, f.quality) << "changed only by a choice";
    }
}

// The page chooses the media address; only a web address may be asked for its headers (and
// later downloaded), whatever else the system's HTTP layer could open.
TEST_F(WatchPageTest, OnlyWebAddressesAreAsked) {
    struct Case {
        std::string url;  // the url= value as the map holds it, before its percent-decoding
        bool asked;
    };
    const Case cases[] = {
        {"http%3A%2F%2Fmedia.test%2Fv", true},
        {"HTTPS%3A%2F%2Fmedia.test%2Fv", true},
        {"file%3A%2F%2F%2Fetc%2Fpasswd", false},
        {"FILE:///C:/Windows/win.ini", false},
        {"ftp%3A%2F%2Fmedia.test%2Fv", false},
        {"gopher://media.test:70/v", false},
        {"smb://media.test/share/v", false},
        {"%2Fvideoplayback%3Fid%3Dv1", false},      // relative to nothing the analysis knows
        {"%2F%2Fmedia.test%2Fv", false},            // scheme-relative
        {"%20http%3A%2F%2Fmedia.test%2Fv", false},  // a blank in front
        {"httpx://media.test/v", false},
        {"http:/media.test/v", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        queried.clear();
        mediaAddress = "unset";
        const std::string page =
            Page("var c = {\"url_encoded_fmt_stream_map\": \"itag=18\\u0026url=" + c.url + "\"};");
        EXPECT_EQ(Analyse(page, kVideo, 1), c.asked ? kAnalyseStreamAndTitle : kAnalyseNoStream);
        EXPECT_EQ(queried.size(), c.asked ? 1u : 0u);
        if (!c.asked) {
            EXPECT_EQ(mediaAddress, "unset");
        }
    }
}

TEST_F(WatchPageTest, StreamWithoutTitle) {
    EXPECT_EQ(
        Analyse(Page(JsonMap({18}), "<title>YouTube - Broadcast Yourself.</title>"), kVideo, 1),
        kAnalyseNoTitle);
    EXPECT_EQ(mediaAddress, Media(18));
    EXPECT_EQ(Analyse(Page(JsonMap({18}), ""), kVideo, 1), kAnalyseNoTitle);
    // A zero byte after the map hides the title that follows it.
    EXPECT_EQ(Analyse("video_id " + JsonMap({18}) + "\0"s + "<title>Lost</title>", kVideo, 1),
              kAnalyseNoTitle);
    // The title is looked for in the whole page, not only in the map.
    EXPECT_EQ(Analyse("video_id " + JsonMap({18}) + "<title>Found</title>", kVideo, 1),
              kAnalyseStreamAndTitle);
    EXPECT_EQ(title, "Found");
}

TEST_F(WatchPageTest, MalformedPageBytesAreReadAsReplacementCharacters) {
    EXPECT_EQ(Analyse(Page(JsonMap({18}), "<title>Caf\xE9 \xC3\xA9t\xC3\xA9</title>"), kVideo, 1),
              kAnalyseStreamAndTitle);
    EXPECT_EQ(title, "Caf\xEF\xBF\xBD \xC3\xA9t\xC3\xA9");
}

// A page in Latin-1 that says so keeps its letters; one that does not say so, or names another
// code page, is read as UTF-8 with replacement characters, as is a UTF-8 page that calls itself
// Latin-1 (it is well-formed, so taken at its bytes).
TEST_F(WatchPageTest, ALatinPageThatSaysSoKeepsItsLetters) {
    struct Case {
        std::string head;
        std::string title;
    };
    const std::string latin = "<title>Caf\xE9 \x93Ol\xE9\x94 \x80 \x81</title>";
    // "\xE9\x94" begins a three-byte character and ends early: one replacement for both bytes.
    const std::string replaced =
        "Caf\xEF\xBF\xBD \xEF\xBF\xBDOl\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD";
    const std::string letters =
        "Caf\xC3\xA9 \xE2\x80\x9COl\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xC2\x81";
    const Case cases[] = {
        {"<meta charset=\"iso-8859-1\">" + latin, letters},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-8859-1\">" + latin,
         letters},
        {"<meta charset='windows-1252'>" + latin, letters},
        {"<meta charset=latin1>" + latin, letters},
        {latin, replaced},
        {"<meta charset=\"utf-8\">" + latin, replaced},
        {"<meta charset=\"koi8-r\">" + latin, replaced},
        {"<meta charset=\"iso-8859-15\">" + latin, replaced},
        {"<meta charset=\"iso-8859-1\"><title>Caf\xC3\xA9</title>", "Caf\xC3\xA9"},
        {"<!--" + std::string(1100, ' ') + "--><meta charset=\"iso-8859-1\">" + latin,
         replaced},  // too late
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        title = "unset";
        EXPECT_EQ(Analyse(Page(JsonMap({18}), c.head), kVideo, 1), kAnalyseStreamAndTitle);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(mediaAddress, Media(18));
    }
    // A zero byte still ends the page text.
    EXPECT_EQ(
        Analyse(Page(JsonMap({18}), "<meta charset=latin1><title>Caf\xE9</title>") + "\0"s + "\xE9",
                kVideo, 1),
        kAnalyseStreamAndTitle);
    EXPECT_EQ(title, "Caf\xC3\xA9");
}

}  // namespace
