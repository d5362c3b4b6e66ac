#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/request_header.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/demosite.h"

#ifndef TERRALOOK_LIBRARY
#error "TERRALOOK_LIBRARY must name the built library"
#endif

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using LookupFunction = const char* (*)(const char*);

// Loads a private copy of the built library, so every test starts with the library's result
// buffer as it is at load, whatever ran before in this process.
class TerralookTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.Start());
        const fs::path copy = folder_.Path() / "libterralook.so";
        fs::copy_file(TERRALOOK_LIBRARY, copy, fs::copy_options::overwrite_existing);
        // Kept mapped after dlclose, and with it the libraries it brought in: LeakSanitizer (GCC
        // 12) reads the thread-local blocks of unloaded libraries at exit and crashes on them.
        // Each test loads a copy under a path of its own all the same.
        library_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(library_, nullptr) << dlerror();
        lookup_ = reinterpret_cast<LookupFunction>(dlsym(library_, "fnTerralook"));
        ASSERT_NE(lookup_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library_) dlclose(library_);
    }

    std::string Lookup(const std::string& address) { return lookup_(address.c_str()); }
    std::string CountryUrl() const { return site_.BaseUrl() + "/country"; }

    demosite::Server site_;
    testsupport::TempFolder folder_;
    void* library_ = nullptr;
    LookupFunction lookup_ = nullptr;
};

// An address on loopback where nothing listens.
std::string UnreachableAddress() {
    return "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/country";
}

TEST_F(TerralookTest, ReadsTheFirstLetterAndTheByteAfterIt) {
    struct Case {
        std::string reply;
        std::string result;
    };
    // The comments of this table keep their own column; the formatter moves them back and forth.
    // clang-format off
    const std::vector<Case> cases = {
        {"US", "us"},
        {"\nUS", "us"},
        {"\r\n  us\r\n", "us"},
        {"AU", "au"},
        {"ZA", "za"},
        {"@[`{Za", "za"},  // the neighbours of A, Z, a and z are not letters
        {"x", "x"},
        {"12345", ""},  // a successful reply without a letter empties the result
        {"DE", "de"},
        {"U1", "u1"},             // only A to Z are lower-cased
        {"\xC4\xD6Us", "us"},     // bytes from 0x80 up are not letters
        {"12345678GB", "gb"},     // 10 bytes: the most a reply may hold
        {"CH\0\xFF"s, "ch"},      // the reply is text up to its first zero byte
    };
    // clang-format on
    for (const Case& c : cases) {
        site_.SetCountryReply(c.reply);
        EXPECT_EQ(Lookup(CountryUrl()), c.result) << "reply \"" << c.reply << '"';
    }
}

TEST_F(TerralookTest, FailureKeepsThePreviousResult) {
    site_.SetCountryReply("FR");
    ASSERT_EQ(Lookup(CountryUrl()), "fr");
    const std::vector<std::string> failing = {
        "ABCDEFGHIJK",           // 11 bytes
        std::string(4000, 'A'),  // far too long
        "",                      // empty
        "U\xFFS",                // a byte 0xFF
    };
    for (const std::string& reply : failing) {
        site_.SetCountryReply(reply);
        EXPECT_EQ(Lookup(CountryUrl()), "fr") << "reply of " << reply.size() << " bytes";
    }
    site_.SetCountryReply("NL");
    EXPECT_EQ(Lookup(CountryUrl() + "?status=404"), "fr") << "an error page is no answer";
    EXPECT_EQ(Lookup(UnreachableAddress()), "fr");
    EXPECT_EQ(Lookup("not an address"), "fr");
    EXPECT_STREQ(lookup_(nullptr), "fr");
}

TEST_F(TerralookTest, EmptyBeforeAnySuccess) {
    EXPECT_EQ(Lookup(UnreachableAddress()), "");
    EXPECT_STREQ(lookup_(nullptr), "");
}

TEST_F(TerralookTest, FailSucceedFail) {
    site_.SetCountryReplies({"ABCDEFGHIJKL", "FR", "ABCDEFGHIJKL"});
    EXPECT_EQ(Lookup(CountryUrl()), "");
    EXPECT_EQ(Lookup(CountryUrl()), "fr");
    EXPECT_EQ(Lookup(CountryUrl()), "fr");
}

TEST_F(TerralookTest, ReturnsTheSameBufferEveryTime) {
    site_.SetCountryReplies({"US", "ZA"});
    const char* first = lookup_(CountryUrl().c_str());
    const char* second = lookup_(CountryUrl().c_str());
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "za");
}

TEST_F(TerralookTest, AsksFreshWithItsOwnAgent) {
    site_.SetCountryReply("US");
    Lookup(CountryUrl());
    std::vector<demosite::RecordedRequest> requests = site_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/country");
    const auto header = [&](const std::string& name) {
        return testsupport::RequestHeader(requests[0], name);
    };
    EXPECT_EQ(header("User-Agent"), "rerizure");
    EXPECT_EQ(header("Pragma"), "no-cache");
    EXPECT_EQ(header("Cache-Control"), "no-cache");
}

}  // namespace
