#include <gtest/gtest.h>

#include <algorithm>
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
        {"&amp;#39;", "'"},    // "&amp;" goes before "&#39;"
        {"&amp;lt;", "&lt;"},  // ... but after "&lt;"
        {"&amp;quot;", "&quot;"},
        {"&amp;amp;", "&amp;"},  // passes are not repeated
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
        {"Tab\tLine\nEsc\x1B[0mDel\x7F", "TabLineEsc[0mDel"},
        {std::string("Nul\0Inside", 10), "NulInside"},
        {"\xC3\x87"
         "a va? \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC",
         "\xC3\x87"
         "a va \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        MakeFileNameSafe(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

// Names a file system would read as something else than a visible file of that name: a leading
// dot hides it, a device name opens the device on Windows (whatever extension follows), and
// bidirectional controls and invisible characters make it show another name than it has.
TEST(MakeFileNameSafe, NamesThatAFileSystemWouldMisread) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {".hidden", "hidden"},
        {"...And Justice for All", "And Justice for All"},
        {"..", ""},
        {". .", " ."},              // blanks and dots only: the job makes up a title
        {"\x01.bashrc", "bashrc"},  // a control character does not shield the dot
        {"Mid.dle. dots.", "Mid.dle. dots."},
        {"CON", "_CON"},
        {"nul", "_nul"},
        {"Aux ", "_Aux "},
        {"PRN.tar.gz", "_PRN.tar.gz"},
        {"com1", "_com1"},
        {"LPT9.Live", "_LPT9.Live"},
        {"COM0", "_COM0"},
        {"COM\xC2\xB9", "_COM\xC2\xB9"},  // superscript one
        {"CONIN$", "_CONIN$"},
        {"conout$.x", "_conout$.x"},
        {"CON: the Show", "CON the Show"},  // a device name only as the whole stem
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"LPT", "LPT"},
        {"Icon", "Icon"},
        {"Song\xE2\x80\xAE"
         "4pm.exe",
         "Song4pm.exe"},  // U+202E right-to-left override
        {"a\xE2\x80\xAA"
         "b\xE2\x81\xA6"
         "c\xE2\x81\xA9"
         "d",
         "abcd"},                          // U+202A, U+2066, U+2069
        {"Next\xC2\x85Line", "NextLine"},  // U+0085, a C1 control
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x8F"
         "1",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\x8F"
         "1"},  // RLM kept
        {"Caf\xC3\xA9 \xC2\xA0\xC2\xBF",
         "Caf\xC3\xA9 \xC2\xA0\xC2\xBF"},                            // U+00A0 and U+00BF are text
        {"Two\xE2\x80\xA8Lines\xE2\x80\xA9", "TwoLines"},            // U+2028, U+2029 separators
        {"\xEF\xBB\xBFTitle", "Title"},                              // U+FEFF byte order mark
        {"pay\xE2\x80\x8Bpal\xE2\x80\x8C.\xE2\x80\x8D", "paypal."},  // U+200B..U+200D zero-width
        {"a\xE2\x81\xA0"
         "b\xE2\x81\xA4"
         "c\xE2\x81\xAA"
         "d\xE2\x81\xAF",
         "abcd"},  // U+2060, 2064, 206A, 206F
        {"\xE2\x80\x8A\xE2\x80\x8E\xE2\x80\xA7\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE",
         "\xE2\x80\x8A\xE2\x80\x8E\xE2\x80\xA7\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE"},  // neighbours
                                                                                       // stay
        {"\xE2\x80\x8B.hidden", "hidden"},  // an invisible character does not shield the dot
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        MakeFileNameSafe(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

// Names must fit a folder entry with room for what follows them; a cut never splits a character.
TEST(FitFileName, CutsWholeCharactersUntilTheNameAndItsRoomFit) {
    const std::string japanese = "\xE6\x97\xA5";   // 3 bytes, 1 UTF-16 unit
    const std::string emoji = "\xF0\x9F\x8E\xB5";  // 4 bytes, 2 UTF-16 units
    struct Case {
        std::string name;
        std::size_t room;
        NameUnits units;
        std::size_t expectedSize;  // bytes left
    };
    std::string japanese88, emoji100;
    for (int i = 0; i < 88; ++i) japanese88 += japanese;
    for (int i = 0; i < 100; ++i) emoji100 += emoji;
    const Case cases[] = {
        {std::string(300, 'x'), 0, NameUnits::Bytes, 255},
        {std::string(300, 'x'), 16, NameUnits::Bytes, 239},
        {std::string(239, 'x'), 16, NameUnits::Bytes, 239},
        {japanese88, 16, NameUnits::Bytes, 237},           // 79 characters; an 80th would need 240
        {japanese88, 16, NameUnits::Utf16, 264},           // 88 units fit
        {emoji100, 16, NameUnits::Bytes, 236},             // 59 characters
        {emoji100, 16, NameUnits::Utf16, 400},             // 200 units of 239: all 100 characters
        {emoji100 + emoji100, 16, NameUnits::Utf16, 476},  // 119 characters, 238 units
        {"short", 300, NameUnits::Bytes, 0},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        FitFileName(name, c.room, c.units);
        EXPECT_EQ(name.size(), c.expectedSize) << c.name.size() << " + " << c.room;
        EXPECT_TRUE(c.name.starts_with(name));
        EXPECT_LE(NameLength(name, c.units) + c.room,
                  std::max<std::size_t>(kMaxNameLength, c.room));
    }
}

TEST(NamesNothing, OnlyBlanksAndDotsNameNothing) {
    for (const char* name : {"", " ", "...", ". .", "  .  "})
        EXPECT_TRUE(NamesNothing(name)) << name;
    for (const char* name : {"a", ".hidden", "1.", " x "}) EXPECT_FALSE(NamesNothing(name)) << name;
}

}  // namespace
