#include "update/update_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct ReplyCase {
    const char* name;
    std::string reply;
    std::uint16_t major;
    std::uint16_t minor;
    std::string address;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseUpdateReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ParseUpdateReplyTest, ReadsMajorMinorAndAddress) {
    const ReplyCase& c = GetParam();
    UpdateReply reply = ParseUpdateReply(c.reply);
    EXPECT_EQ(reply.major, c.major);
    EXPECT_EQ(reply.minor, c.minor);
    EXPECT_EQ(reply.address, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseUpdateReplyTest,
    testing::Values(
        ReplyCase{"ThreeFields", "6|3|http://example.test/new", 6, 3, "http://example.test/new"},
        ReplyCase{"MajorOnly", "7", 7, 0, ""},
        ReplyCase{"ExtraFieldsIgnored", "6|3|http://a/|more", 6, 3, "http://a/"},
        ReplyCase{"TrailingLineBreakKept", "6|3|http://a/\r\n", 6, 3, "http://a/\r\n"},
        ReplyCase{"LeadingWhiteSpace", " \t6|3|http://a/", 6, 3, "http://a/"},
        // Text before the version: the major is found at the first non-zero number, but minor
        // and address are still counted from the start, so the "|" shifts them by one.
        ReplyCase{"LetterAndBarFirst", "v|6|3|http://a/", 6, 6, "3"},
        ReplyCase{"LetterFirstNoBar", "v6|3|http://a/", 6, 3, "http://a/"},
        // The search passes over the 0 and the separator and starts the major at the 9.
        ReplyCase{"ZeroMajor", "0|9|http://a/", 9, 9, "http://a/"},
        ReplyCase{"AllZero", "0|0|http://a/", 0, 0, "http://a/"},
        ReplyCase{"NoNumberAtAll", "up to date", 0, 0, ""},
        ReplyCase{"NumbersCutTo16Bits", "65542|65539|x", 6, 3, "x"},
        ReplyCase{"HugeNumberHeldAtIntLimit", "99999999999|1", 0xFFFF, 1, ""},
        ReplyCase{"NegativeNumbers", "-1|-2", 0xFFFF, 0xFFFE, ""},
        ReplyCase{"SignedMajor", "+6|3", 6, 3, ""},
        ReplyCase{"SignWithoutDigits", "-|6|1", 6, 6, "1"},
        // Text ends at a zero byte, but the major number search looks at every byte received.
        ReplyCase{"ZeroByteEndsText", "6|3\0|http://a/"s, 6, 3, ""},
        ReplyCase{"MajorFoundAfterZeroByte",
                  "\0"
                  "7|1"s,
                  7, 0, ""}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(DecimalValueTest, ReadsLikeAtoi) {
    EXPECT_EQ(DecimalValue(""), 0);
    EXPECT_EQ(DecimalValue("abc"), 0);
    EXPECT_EQ(DecimalValue(" \t\n\v\f\r42x"), 42);
    EXPECT_EQ(DecimalValue("+-5"), 0);
    EXPECT_EQ(DecimalValue("- 5"), 0);
    EXPECT_EQ(DecimalValue("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(DecimalValue("2147483647"), 2147483647);
    EXPECT_EQ(DecimalValue("2147483648"), 2147483647);
    EXPECT_EQ(DecimalValue("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(DecimalValue("4294967296"), 2147483647);  // would wrap to 0 without the limit
}

}  // namespace
