// What --verbose may show of an address: never a credential, and everything else as it was.
#include "app/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AddressForLog, HidesCredentialsAndKeepsTheRest) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:8080/watch?v=demo", "http://127.0.0.1:8080/watch?v=demo"},
        {"http://melody:hunter2@host/watch?v=demo", "http://***@host/watch?v=demo"},
        {"https://token@host", "https://***@host"},
        // An "@" past the host is no user name.
        {"http://host/watch?v=demo&next=me@example.org",
         "http://host/watch?v=demo&next=me@example.org"},
        {"http://host?from=a@b", "http://host?from=a@b"},
        {"http://host/videoplayback?id=1&itag=18&signature=ABC&sig=DEF",
         "http://host/videoplayback?id=1&itag=18&signature=***&sig=***"},
        {"http://host/p?Token=x&KEY=y&keyword=z&password",
         "http://host/p?Token=***&KEY=***&keyword=z&password"},
        {"http://host/p?a=1&&access_token=t#part", "http://host/p?a=1&&access_token=***#part"},
        {"http://host/p?", "http://host/p?"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressForLog(c.given), c.shown) << c.given;
}

}  // namespace
