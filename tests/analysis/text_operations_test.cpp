#include <gtest/gtest.h>

#include <string>

#include "analysis/analysis.h"

namespace {

TEST(ExtractAfterMarker, TakesTheTextUpToTheNextMarkerOrTheEnd) {
    struct Case {
        std::string text;
        std::string marker;
        std::string expected;
    };
    const Case cases[] = {
        {"headMbodyMtail", "M", "body"},
        {"headMbody", "M", "body"},
        {"headM", "M", ""},
        {"MM", "M", ""},
        {"a=1;key=x;key=y;key=z", "key=", "x;"},
        {"<title>A</title><title>B</title>", "<title>", "A</title>"},
    };
    for (const Case& c : cases) {
        std::string result = "untouched";
        EXPECT_TRUE(ExtractAfterMarker(c.text, c.marker, result)) << c.text;
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(ExtractAfterMarker, LeavesTheResultAloneWhenTheMarkerIsMissing) {
    std::string result = "untouched";
    EXPECT_FALSE(ExtractAfterMarker("no marker here", "url_encoded_fmt_stream_map=", result));
    EXPECT_FALSE(ExtractAfterMarker("", "M", result));
    EXPECT_EQ(result, "untouched");
}

TEST(DecodeHtmlEntities, DecodesSixEntitiesOnceInTheirOrder) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"&quot;Hi&quot;", "\"Hi\""},
        {"a&nbsp;b", "a b"},
        {"&lt;b&gt;", "<b>"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"it&#39;s", "it's"},
        {"&amp;#39;", "'"},         // "&amp;" goes before "&#39;"
        {"&amp;lt;", "&lt;"},       // ... but after "&lt;"
        {"&amp;quot;", "&quot;"},
        {"&amp;amp;", "&amp;"},     // passes are not repeated
        {"&apos; &#34; &eacute; &AMP;", "&apos; &#34; &eacute; &AMP;"},
        {"&lt;&lt;&gt;&gt;", "<<>>"},
        {"&&quot;;", "&\";"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        DecodeHtmlEntities(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(MakeFileNameSafe, RemovesEachOfTheNineCharactersAndNothingElse) {
    for (char unsafe : std::string(":\"*?<>|/\\")) {
        std::string text = std::string("a") + unsafe + "b" + unsafe;
        MakeFileNameSafe(text);
        EXPECT_EQ(text, "ab") << unsafe;
    }
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"AC/DC: Live", "ACDC Live"},
        {":\"*?<>|/\\", ""},
        {"  keeps spaces, dots. and 'quotes'  ", "  keeps spaces, dots. and 'quotes'  "},
        {"CON", "CON"},
        {"\xC3\x87""a va? \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC", "\xC3\x87""a va \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        MakeFileNameSafe(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

}  // namespace
