#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analysis/analysis.h"

namespace {

struct Case {
    std::string page;
    std::optional<std::string> title;  // nullopt: no title found
};

void ExpectTitles(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        std::string title = "untouched";
        const bool found = ExtractTitle(c->page, title);
        EXPECT_EQ(found, c->title.has_value()) << c->page;
        EXPECT_EQ(title, c->title.value_or("untouched")) << c->page;
    }
}

TEST(ExtractTitle, MetaForm) {
    const Case cases[] = {
        {R"(<head><meta name="title" content="Field Recording"><title>Other</title>)",
         "Field Recording"},
        {R"(<meta name="title" content="Tom &amp; Jerry &quot;Live&quot;">)", "Tom & Jerry Live"},
        {R"(<meta name="title" content="&lt;b&gt; &amp;#39;n&amp;lt;">)", "<b> 'n&lt;"},
        {"<meta name=\"title\" content=\"&nbsp;\t Spaced \r\n\">", "Spaced"},
        {R"(<meta name="title" content="First"><meta name="title" content="Second">)", "First"},
        // A second marker before any ">": the text between the two has no ">", so nothing.
        {R"(<meta name="title" content="A<meta name="title" content="B">)", ""},
        // No ">" after the marker: an empty title, still found.
        {R"(<meta name="title" content="never closed)", ""},
        // The test marker without "<" in front: the working text is the whole page.
        {R"(xmeta name="title" content="A"> rest)", "xmeta name=title A"},
        // The meta form keeps what the title element form would strip.
        {R"(<meta name="title" content="YouTube - Broadcast Yourself">)",
         "YouTube - Broadcast Yourself"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

TEST(ExtractTitle, TitleElementForm) {
    const Case cases[] = {
        {"<title>YouTube - Field Recording</title>", "Field Recording"},
        {"<title>Field Recording - YouTube</title>", "Field Recording - YouTube"},
        {"<title>YouTube</title>", ""},
        {"<title>YouTube - Broadcast Yourself.</title>", std::nullopt},
        {"<title>Mine, not Broadcast Yourself</title>", std::nullopt},
        {"<title>Line\none\r\ntwo\tthree</title>", "Lineonetwothree"},
        {"<title>\n  YouTube\n - \tSong  </title>", "Song"},
        {"<title>YouTubers unite</title>", "rs unite"},
        {"<title>--dash</title>", "-dash"},
        {"<title>Tom &amp; Jerry</title>", "Tom &amp; Jerry"},  // entities stay as written
        {"<title>Never closed", ""},
        {"<title>A</title><title>B</title>", "A"},
        {"<title>A<title>B</title>", ""},  // the text up to the second "<title>" has no end
        {"<TITLE>Upper case</TITLE>", std::nullopt},
        {"<html>no title at all</html>", std::nullopt},
        {"", std::nullopt},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// A title the size of a page would break what it travels on to (the converter's command line
// has a system limit); it is cut at a whole character, and the cut leaves no blank at its end.
TEST(ExtractTitle, AHugeTitleIsCutAtAWholeCharacter) {
    std::string huge = "x";  // byte 1000 then falls inside a four-byte character, after a blank
    for (int i = 0; i < 40000; ++i) huge += "\xE6\x97\xA5 \xF0\x9F\x8E\xB5";  // 3 + 1 + 4 bytes
    for (const std::string& page :
         {"<meta name=\"title\" content=\"" + huge + "\">", "<title>" + huge + "</title>"}) {
        std::string title;
        ASSERT_TRUE(ExtractTitle(page, title));
        EXPECT_LE(title.size(), 1000u);
        EXPECT_GE(title.size(), 990u);
        EXPECT_TRUE(huge.starts_with(title));
        EXPECT_EQ(Utf8ToText(title), title) << "cut inside a character";
        EXPECT_NE(title.back(), ' ');
    }
    // A title of exactly the limit stays whole.
    const std::string limit(1000, 'x');
    std::string title;
    ASSERT_TRUE(ExtractTitle("<title>" + limit + "</title>", title));
    EXPECT_EQ(title, limit);
}

TEST(ExtractTitle, TrimsUnicodeSpacesButKeepsNoBreakSpaces) {
    const Case cases[] = {
        {"<title>\xE3\x80\x80Song\xE2\x80\x83\xC2\x85</title>", "Song"},  // U+3000, U+2003, U+0085
        {"<title>Song\xC2\xA0</title>", "Song\xC2\xA0"},                  // U+00A0 stays
        {"<title>\xE6\x97\xA5\xE6\x9C\xAC</title>", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

}  // namespace
