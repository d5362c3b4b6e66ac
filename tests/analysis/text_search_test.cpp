#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "analysis/analysis.h"
#include "analysis/text_util.h"

namespace {

using analysis_detail::FindText;
using analysis_detail::ReplaceAll;
using analysis_detail::WellFormedLength;

// The word-at-a-time search must agree with the plain one everywhere: small alphabets make
// near-misses, repeats and matches at the very ends common.
TEST(FindText, AgreesWithThePlainSearch) {
    std::mt19937 random(20261216);
    const std::string alphabet("ab\0\x80", 4);
    for (int round = 0; round < 200000; ++round) {
        std::string text(random() % 40, ' '), needle(1 + random() % 6, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        for (char& c : needle) c = alphabet[random() % alphabet.size()];
        const std::size_t from = random() % 45;
        ASSERT_EQ(FindText(text, needle, from), std::string_view(text).find(needle, from))
            << testing::PrintToString(text) << " " << testing::PrintToString(needle) << " " << from;
    }
}

TEST(ReplaceAll, GrowsShrinksAndNeverRescans) {
    struct Case {
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"au0026bu0026", "u0026", "&", "a&b&"},
        {"u0026u0026u0026", "u0026", "&", "&&&"},
        {"sig=a&xsig=b", "sig=", "signature=", "signature=a&xsignature=b"},
        {"aaaa", "aa", "a", "aa"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"content=\"x\"", "content=\"", "", "x\""},
        {"none here", "u0026", "&", "none here"},
        {"", "x", "y", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(WellFormedLength, StopsAtTheFirstZeroOrMalformedByte) {
    using namespace std::string_literals;
    EXPECT_EQ(WellFormedLength(""), 0u);
    EXPECT_EQ(WellFormedLength(std::string(100, 'a')), 100u);
    EXPECT_EQ(WellFormedLength(std::string(37, 'a') + "\0b"s), 37u);
    EXPECT_EQ(WellFormedLength(std::string(40, 'a') + "\xC3\xA9" + std::string(40, 'b') + "\xC3"),
              82u);
    EXPECT_EQ(WellFormedLength("\xE6\x97\xA5\xE6\x9C\xAC\xED\xA0\x80"), 6u);
}

// Pages arrive as byte buffers with nothing after their end: the word-at-a-time loops must not
// look past it (a heap block of exactly the page's size lets the address sanitizer see that).
TEST(WellFormedLength, ReadsNothingPastTheEnd) {
    for (std::size_t size = 0; size <= 72; ++size) {
        for (const char last : {'a', '\xC3'}) {
            const auto buffer = std::make_unique<char[]>(size);
            std::fill_n(buffer.get(), size, 'a');
            if (size > 0) buffer[size - 1] = last;
            const std::string_view bytes(buffer.get(), size);
            EXPECT_EQ(WellFormedLength(bytes), size > 0 && last != 'a' ? size - 1 : size) << size;
            EXPECT_EQ(FindText(bytes, "ab"), std::string_view::npos);
            EXPECT_EQ(UrlDecode(bytes).size(), Utf8ToText(bytes).size());
        }
    }
}

}  // namespace
