// AnalyseVideoPage end to end: the real grabber over loopback against the local video site.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/settings.h"
#include "net/web_grab.h"
#include "scripted_host.h"
#include "tests/support/closed_port.h"
#include "tools/demosite/demosite.h"
#include "tools/demosite/watch_page.h"

namespace {

// Stored into g_settings.Type by Analyse before each analysis, so a test picks the audio or video
// choice per call.
constexpr int kAudio = 0;
constexpr int kVideo = 1;

// Each test gets its own demo site on a loopback port. Analyse resets the host, the type setting
// and the quality for every run, then leaves the outputs in the fields below for the test to
// check.
class VideoPageTest : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 is passed here, so the port actually in use is read back through Port() rather
        // than fixed.
        ASSERT_TRUE(site.Start(0));
        host_ = "127.0.0.1:" + std::to_string(site.Port());
        // The variable points the analysis at the local site; the final 1 overwrites any value
        // already set, and TearDown removes it again.
        setenv("MELODRIFT_VIDEO_SITE_HOST", host_.c_str(), 1);
    }
    void TearDown() override { unsetenv("MELODRIFT_VIDEO_SITE_HOST"); }

    // A fresh ScriptedHost per call keeps questions and selections from an earlier run out of the
    // checks. qualityIndex goes in as the asked-for quality and may come back changed, as the
    // ladder test shows with 4 becoming 2.
    int Analyse(const std::string& address, int kind, int quality, std::vector<bool> answers = {}) {
        host = std::make_unique<ScriptedHost>(std::move(answers));
        g_settings.Type.store(kind);
        qualityIndex = quality;
        return AnalyseVideoPage(address, qualityIndex, host.get(), grabber, mediaAddress, extension,
                                title, contentLength);
    }

    // The requests the site saw for media, in order.
    std::vector<std::string> MediaRequests() const {
        std::vector<std::string> targets;
        // Only /videoplayback targets count, so the watch-page request itself never shows up here.
        for (const auto& request : site.Requests()) {
            if (request.target.starts_with("/videoplayback")) targets.push_back(request.target);
        }
        return targets;
    }

    std::string Watch(const std::string& id) const { return site.WatchUrl(id); }
    // What the analysis makes of the site's media address: its own format code goes, and the
    // site's signature is renamed.
    std::string MediaPrefix(const std::string& id) const {
        // For id "demo" this gives the site's base URL followed by
        // "/videoplayback?id=demo&key=dm1", the part the tests expect at the front of the media
        // address.
        return site.BaseUrl() + "/videoplayback?id=" + id + "&key=dm1";
    }

    demosite::Server site;
    CWebGrab grabber;
    std::unique_ptr<ScriptedHost> host;
    std::string host_;

    std::int32_t qualityIndex = 0;
    std::string mediaAddress, extension, title;
    std::uint64_t contentLength = 0;
};

TEST_F(VideoPageTest, JsonFormMetaTitle) {
    ASSERT_EQ(Analyse(Watch("demo"), kAudio, 1), kAnalyseStreamAndTitle);
    // The JSON entry starts with its format code, which ends up last.
    EXPECT_TRUE(mediaAddress.starts_with(MediaPrefix("demo") + "&signature=")) << mediaAddress;
    EXPECT_TRUE(
        mediaAddress.ends_with("&quality=medium&fallback_host=cache1.demosite.example&itag=34"))
        << mediaAddress;
    EXPECT_EQ(extension, ".flv");
    EXPECT_GT(contentLength, 0u);
    EXPECT_EQ(title, "Melodrift Demo: Test Tone");
    EXPECT_EQ(qualityIndex, 1);
    EXPECT_EQ(host->selections, std::vector<int>{1});
    // The headers were asked for at exactly the address handed on.
    ASSERT_EQ(MediaRequests().size(), 1u);
    // The stored target is a path, so the base URL is prepended before comparing it with the full
    // media address.
    EXPECT_EQ(site.BaseUrl() + MediaRequests()[0], mediaAddress);
}

TEST_F(VideoPageTest, ParameterFormTitleElement) {
    ASSERT_EQ(Analyse(Watch("all-param"), kVideo, 3), kAnalyseStreamAndTitle);
    // The parameter entry starts with url=, so the address keeps a final "&".
    EXPECT_TRUE(mediaAddress.starts_with(MediaPrefix("all-param") + "&signature=")) << mediaAddress;
    EXPECT_TRUE(
        mediaAddress.ends_with("&quality=hd720&fallback_host=cache1.demosite.example&itag=22&"))
        << mediaAddress;
    EXPECT_EQ(extension, ".mp4");
    EXPECT_EQ(title, "Every Format (parameter map)");
}

TEST_F(VideoPageTest, MapForms) {
    struct Case {
        const char* id;
        int result;
        const char* ending;  // of the media address
    };
    const Case cases[] = {
        {"both-forms", kAnalyseStreamAndTitle, "&itag=18"},      // read in the JSON form
        {"no-blank", kAnalyseNoStream, ""},                      // JSON key without the blank
        {"no-blank-both", kAnalyseStreamAndTitle, "&itag=18&"},  // ... read in the parameter form
        {"no-map", kAnalyseNoStream, ""},
        {"no-video-id", kAnalyseNoStream, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both resets keep the ends_with check and the request count about this case only, not the
        // cases run before it.
        mediaAddress.clear();
        site.ClearRecord();
        EXPECT_EQ(Analyse(Watch(c.id), kVideo, 1), c.result);
        EXPECT_TRUE(mediaAddress.ends_with(c.ending)) << mediaAddress;
        // A run that finds no stream must not have asked the site for media headers at all.
        EXPECT_EQ(MediaRequests().size(), c.result == kAnalyseNoStream ? 0u : 1u);
    }
}

TEST_F(VideoPageTest, ContentTypesAndLengths) {
    struct Case {
        const char* mediaQuery;
        int result;
        const char* extension;
    };
    // The content type decides the extension without regard to case, a type carrying parameters is
    // refused, and a 404 still succeeds as long as every header is present.
    const Case cases[] = {
        {"type=VIDEO/MP4", kAnalyseStreamAndTitle, ".mp4"},
        {"type=Video/WebM", kAnalyseStreamAndTitle, ".mkv"},
        {"type=video/X-FLV", kAnalyseStreamAndTitle, ".flv"},
        {"type=video/mp4;codecs=avc1", kAnalyseNoStream, ""},
        {"type=text/plain", kAnalyseNoStream, ""},
        {"notype=1", kAnalyseNoStream, ""},
        {"status=404", kAnalyseStreamAndTitle, ".mp4"},  // every header there: no failure
        {"status=404&notype=1", kAnalyseNoStream, ""},   // a header missing above 399
        {"redirect_to=file%3A%2F%2F%2Fetc%2Fpasswd", kAnalyseNoStream, ""},  // cannot be opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaQuery);
        // Each case registers the id "typed" again with its own media query, so the same watch
        // address yields a different media reply per case.
        demosite::Video video;
        video.id = "typed";
        video.title = "Typed";
        video.formats = {18};
        video.mediaQuery = c.mediaQuery;
        site.AddVideo(video);
        extension.clear();
        EXPECT_EQ(Analyse(Watch("typed"), kVideo, 1), c.result);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST_F(VideoPageTest, ReplyWithoutContentLength) {
    // Preset to a nonzero value to show that the analysis writes 0 when the reply has no length,
    // rather than leaving the field alone.
    contentLength = 99;
    ASSERT_EQ(Analyse(Watch("media-nolength"), kVideo, 1), kAnalyseStreamAndTitle);
    EXPECT_EQ(contentLength, 0u);
    EXPECT_EQ(extension, ".mp4");
}

TEST_F(VideoPageTest, Titles) {
    struct Case {
        const char* id;
        int result;
        const char* title;
    };
    const Case cases[] = {
        {"no-title", kAnalyseNoTitle, ""},
        {"broadcast", kAnalyseNoTitle, ""},
        {"title-element", kAnalyseStreamAndTitle, "Some Title"},
        {"title-site-last", kAnalyseStreamAndTitle, "Some Title - YouTube"},
        {"entities", kAnalyseStreamAndTitle, "Rock & Roll Live <1969> It's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        title.clear();
        mediaAddress.clear();
        EXPECT_EQ(Analyse(Watch(c.id), kVideo, 1), c.result);
        // Even when the title is missing, a media address must still have been produced.
        EXPECT_FALSE(mediaAddress.empty());
        if (c.result == kAnalyseStreamAndTitle) {
            EXPECT_EQ(title, c.title);
        }
    }
}

TEST_F(VideoPageTest, LadderQuestionsGoToTheWindow) {
    // Quality 4 is not offered for this video. Two yes answers walk down two steps to quality 2,
    // which is also what the window is told to select.
    ASSERT_EQ(Analyse(Watch("fmt-18"), kAudio, 4, {true, true}), kAnalyseStreamAndTitle);
    EXPECT_EQ(host->questions,
              (std::vector<std::string>{"This format is not available. Try 44KHz Voribs, 128kbps?",
                                        "This format is not available. Try 44KHz AAC, 96kbps?"}));
    EXPECT_EQ(qualityIndex, 2);
    EXPECT_EQ(host->selections, std::vector<int>{2});

    site.ClearRecord();
    // Refusing the first offer ends the run: the quality stays at 4, nothing is selected and no
    // media is requested.
    EXPECT_EQ(Analyse(Watch("fmt-18"), kAudio, 4, {false}), kAnalyseNoStream);
    EXPECT_EQ(qualityIndex, 4);
    EXPECT_TRUE(host->selections.empty());
    EXPECT_TRUE(MediaRequests().empty());
}

TEST_F(VideoPageTest, EmbedAddressFetchesTheWatchPage) {
    // An embed address "/v/demo" must lead to "/watch?v=demo" as the first request the site sees.
    ASSERT_EQ(Analyse("http://" + host_ + "/v/demo", kAudio, 1), kAnalyseStreamAndTitle);
    ASSERT_FALSE(site.Requests().empty());
    EXPECT_EQ(site.Requests().front().target, "/watch?v=demo");
    // Over https the address is used as typed; this site speaks plain HTTP only.
    site.ClearRecord();
    // Over https the typed address is fetched as it is, which fails against this plain HTTP site,
    // and the watch page is never asked for.
    EXPECT_EQ(Analyse("https://" + host_ + "/v/demo", kAudio, 1), kAnalyseNoStream);
    for (const auto& request : site.Requests()) EXPECT_NE(request.target, "/watch?v=demo");
}

TEST_F(VideoPageTest, PageThatCannotBeFetched) {
    // The address points at a port where nothing listens; presetting mediaAddress shows that a
    // failed fetch leaves it untouched.
    const int port = testsupport::ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    mediaAddress = "unset";
    EXPECT_EQ(Analyse("http://127.0.0.1:" + std::to_string(port) + "/watch?v=demo", kAudio, 1),
              kAnalyseNoStream);
    EXPECT_EQ(mediaAddress, "unset");
}

// Page bytes the site sends as they are: a zero byte ends the page text.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase digits, high half first: 0xFF gives "ff" and a zero byte
    // "00", so any byte can travel in the query.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

TEST_F(VideoPageTest, ZeroByteInsideThePage) {
    const std::string map = "\"url_encoded_fmt_stream_map\": \"itag=18\\u0026url=" +
                            demosite::PercentEncode(site.MediaUrl("demo", 18)) + "\", \"x\": 1 ";
    const std::string zero(1, '\0');
    struct Case {
        const char* name;
        std::string page;
        int result;
    };
    // Where the zero byte falls decides what is lost: before the title only the title goes, before
    // the map the stream goes too.
    const Case cases[] = {
        {"no zero byte", "video_id " + map + "<title>After</title>", kAnalyseStreamAndTitle},
        {"zero before the title", "video_id " + map + zero + "<title>After</title>",
         kAnalyseNoTitle},
        {"zero before the map", "video_id " + zero + map + "<title>After</title>",
         kAnalyseNoStream},
        {"malformed bytes around", "\xFF\xFE video_id " + map + "<title>Caf\xE9</title>",
         kAnalyseStreamAndTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        title.clear();
        EXPECT_EQ(Analyse(site.BaseUrl() + "/raw?hex=" + Hex(c.page), kVideo, 1), c.result);
    }
    // Only the last case's title is left after the loop; its Latin-1 byte 0xE9 is not UTF-8 and
    // comes back as U+FFFD.
    EXPECT_EQ(title, "Caf\xEF\xBF\xBD");
}

}  // namespace
