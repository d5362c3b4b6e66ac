// fnTerralook's overall limit on a reply, shortened through the HTTP layer's hook: the library's
// source is built into this test, since the shared library exports nothing but fnTerralook.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http.h"
#include "terralook/terralook.h"
#include "tools/demosite/demosite.h"

namespace {

using namespace std::chrono_literals;

// A service too slow to answer within the limit fails the call, which leaves the last answer.
TEST(TerralookLimit, SlowServiceFailsLikeAnUnreachableOne) {
    demosite::Server site;
    ASSERT_TRUE(site.Start());
    platform::SetHttpTimeouts({.connect = 5s, .stall = 5s, .head = 5s, .shortReply = 2s});
    const std::string country = site.BaseUrl() + "/country";

    site.SetCountryReply("US");
    ASSERT_EQ(std::string(fnTerralook(country.c_str())), "us");
    site.SetCountryReply("FR");
    for (const char* fault : {"?trickle=1500", "?trickle_head=400", "?hang=1"}) {
        EXPECT_EQ(std::string(fnTerralook((country + fault).c_str())), "us") << fault;
    }
    EXPECT_EQ(std::string(fnTerralook(country.c_str())), "fr");
    platform::SetHttpTimeouts({});
}

}  // namespace
