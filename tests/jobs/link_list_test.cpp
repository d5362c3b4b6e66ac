// Links handed over as text: which count, which are named as skipped, and the message.
#include "jobs/link_list.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> links;
    std::vector<std::string> refused;
};

// The comment case shows that '#' starts a comment only at the start of a line; elsewhere each
// blank-separated word after it is refused on its own.
TEST(LinkList, ReadsLinksAndNamesTheRest) {
    const std::vector<Case> cases = {
        {"one link", "http://a.test/watch?v=1", {"http://a.test/watch?v=1"}, {}},
        {"a uri-list with a comment and CRLF",
         "# dragged from a browser\r\nhttps://a.test/watch?v=1\r\nhttp://b.test/x\r\n",
         {"https://a.test/watch?v=1", "http://b.test/x"},
         {}},
        {"blanks and empty lines",
         "  http://a.test/1 \t http://a.test/2\n\n\n   \nhttp://a.test/3",
         {"http://a.test/1", "http://a.test/2", "http://a.test/3"},
         {}},
        {"the scheme in any case",
         "HTTP://a.test/1\nHttpS://a.test/2",
         {"HTTP://a.test/1", "HttpS://a.test/2"},
         {}},
        {"other schemes and plain words",
         "ftp://a.test/f\nfile:///etc/passwd\nhttp://a.test/ok\njavascript:alert(1)\nwww.a.test/"
         "watch",
         {"http://a.test/ok"},
         {"ftp://a.test/f", "file:///etc/passwd", "javascript:alert(1)", "www.a.test/watch"}},
        {"a scheme with nothing to ask for",
         "http://\nhttps:///path\nhttp:/a.test\nhttpx://a.test",
         {},
         {"http://", "https:///path", "http:/a.test", "httpx://a.test"}},
        {"a comment only at the start of a line",
         "http://a.test/#frag # not a comment",
         {"http://a.test/#frag"},
         {"#", "not", "a", "comment"}},
        {"nothing", "", {}, {}},
        {"only blanks and comments", " \n#x\n\t\r\n", {}, {}},
    };
    // SCOPED_TRACE tags any failure with the case name, since all the cases run inside one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are compared whole, so a link or refused word in the wrong order fails the
        // case.
        const LinkList list = ReadLinks(c.text);
        EXPECT_EQ(list.links, c.links);
        EXPECT_EQ(list.refused, c.refused);
    }
}

TEST(LinkList, TheSkippedMessageNamesAFewWhole) {
    EXPECT_EQ(SkippedLinksText({"ftp://a.test/f", "file:///x"}),
              "Only http and https links can be downloaded. Skipped:\nftp://a.test/f\nfile:///x");

    // A long one is cut at a whole character; past ten, the rest are counted.
    std::vector<std::string> many;
    many.push_back("ftp://" + std::string(73, 'a') +
                   "\xC3\xA9\xC3\xA9");  // 83 bytes, cut inside the first é
    for (int i = 1; i < 13; ++i) many.push_back("ftp://f" + std::to_string(i));
    const std::string text = SkippedLinksText(many);
    EXPECT_NE(text.find("\nftp://" + std::string(73, 'a') + "\xE2\x80\xA6\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nftp://f9\n"), std::string::npos);
    EXPECT_EQ(text.find("ftp://f10"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\nand 3 more")) << text;
}

}  // namespace
