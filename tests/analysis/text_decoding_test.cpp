#include <gtest/gtest.h>

#include <string>

#include "analysis/analysis.h"

namespace {

using namespace std::string_literals;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
    std::string input;
    std::string expected;
};

TEST(Utf8ToText, KeepsWellFormedTextAndReplacesEachMalformedSubpart) {
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x80", kBad},                                   // lone continuation byte
        {"caf\xE9!", "caf" + kBad + "!"},                 // Latin-1, not UTF-8
        {"\xC0\xAF", kBad + kBad},                        // overlong "/"
        {"\xE0\x80\x80", kBad + kBad + kBad},             // overlong three-byte form
        {"\xED\xA0\x80", kBad + kBad + kBad},             // UTF-16 surrogate
        {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},  // above U+10FFFF
        {"\xFF\xFE", kBad + kBad},
        {"\xE2\x82", kBad},  // cut short at the end: one subpart
        {"\xE2\x82"
         "A",
         kBad + "A"},
        {"\xF0\x9F\x98", kBad},
        {"\xF0\x9F\x98 x", kBad + " x"},
        {"0123456789abcdef\x80xyz", "0123456789abcdef" + kBad + "xyz"},  // past the 8-byte steps
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToText(c.input), c.expected) << c.input;
}

TEST(Utf8ToText, StopsAtTheFirstZeroByte) {
    EXPECT_EQ(Utf8ToText("ab\0cd"s), "ab");
    EXPECT_EQ(Utf8ToText("\0abc"s), "");
    EXPECT_EQ(Utf8ToText("0123456789\0\x80"s), "0123456789");
    EXPECT_EQ(Utf8ToText("\xE2\0\x82\xAC"s), kBad);
}

TEST(UrlDecode, DecodesInOneWalk) {
    const Case cases[] = {
        {"a+b", "a b"},
        {"%41%42", "AB"},
        {"%4a%4A%6b", "JJk"},
        {"%2B", "+"},      // a decoded "+" is not a blank
        {"%2541", "%41"},  // a decoded "%" is not decoded again
        {"%252541", "%2541"},
        {"%", "%"},
        {"%4", "%4"},
        {"100%", "100%"},
        {"%4G", "%4G"},
        {"%G4", "%G4"},
        {"%%41", "%A"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"caf\xC3\xA9+au+lait", "caf\xC3\xA9 au lait"},
        {"%E9", kBad},   // decoded bytes are read as UTF-8
        {"a%00b", "a"},  // and a decoded zero byte ends the text
        {"http%3A%2F%2Fhost%2Fvideoplayback%3Fid%3D1%26itag%3D22",
         "http://host/videoplayback?id=1&itag=22"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.input), c.expected) << c.input;
}

}  // namespace
