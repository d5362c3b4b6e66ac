/*
 * Runs the command-line update check against a local demo site for each case and compares its
 * printed text and exit status: 0 when the check gets an answer, newer or not, and 1 when it
 * cannot. The address reaches the command only through MELODRIFT_UPDATE_URL. The HTTP limits are
 * shortened for the test and reset to their defaults at its end.
 */
#include "cli/update_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/http.h"
#include "tools/demosite/demosite.h"

namespace {

using namespace std::string_literals;

// melodrift-cli --check-update against the local site's update service; the build is 6.2.0.1.
struct CommandCase {
    const char* name;
    std::string reply;
    const char*
        query;  // appended to the service address (faults; the "#" keeps the check's own query out)
    int status;
    std::string output;
    // Stops the site after its address is taken, leaving an address where nothing answers.
    bool siteDown = false;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// The question ends in a line break; a newer reply that has an address prints that address on the
// next line.
const std::string kQuestion63 =
    "You currently use version 6.2 of this program. The newest version 6.3 is available online. Do "
    "you want "
    "to see more information?\n";

class UpdateCommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(UpdateCommandTest, PrintsOutcomeAndExitStatus) {
    const CommandCase& c = GetParam();
    // The reply's overall limit shortened from 30 s; the trickling services below would take
    // several times as long.
    platform::SetHttpTimeouts({.connect = std::chrono::seconds(5),
                               .stall = std::chrono::seconds(5),
                               .head = std::chrono::seconds(5),
                               .shortReply = std::chrono::seconds(2)});
    demosite::Server site;
    ASSERT_TRUE(site.Start());
    site.SetUpdateReply(c.reply);
    std::string url = site.BaseUrl() + "/php/update.php" + c.query;
    if (c.siteDown) site.Stop();
    setenv("MELODRIFT_UPDATE_URL", url.c_str(), 1);
    std::ostringstream out;
    EXPECT_EQ(RunUpdateCheckCommand(out), c.status);
    EXPECT_EQ(out.str(), c.output);
    unsetenv("MELODRIFT_UPDATE_URL");
    platform::SetHttpTimeouts({});
}

// Each control byte in the address becomes a space, so ESC, CR and LF give three spaces before the
// printed line break, while the two-byte UTF-8 form of a C1 control gives one; that literal is
// split after \xC2\x9B because the hex escape would otherwise take in the 2 that follows.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateCommandTest,
    testing::Values(
        CommandCase{"Newer", "6|3|http://example.test/6.3", "", 0,
                    kQuestion63 + "http://example.test/6.3\n"},
        CommandCase{"NewerWithoutAddress", "6|3", "", 0, kQuestion63},
        CommandCase{"NewerAddressControlCharactersReplaced", "6|3|http://example.test/\x1b[2Jx\r\n",
                    "", 0, kQuestion63 + "http://example.test/ [2Jx  \n"},
        CommandCase{"NewerAddressC1ControlReplaced",
                    "6|3|http://example.test/\xC2\x9B"
                    "2Jx",
                    "", 0, kQuestion63 + "http://example.test/ 2Jx\n"},
        CommandCase{"UpToDate", "6|2|http://example.test/", "", 0,
                    "You already have the latest version installed.\n"},
        CommandCase{"Empty", "", "", 1, "Unable to check for updates.\n"},
        CommandCase{"UnreadableReply", "6|3|\xFF", "", 1, "Unable to check for updates.\n"},
        CommandCase{"ErrorStatus", "6|3", "?status=404#", 1, "Unable to check for updates.\n"},
        CommandCase{"Unreachable", "6|3", "", 1, "Unable to check for updates.\n", true},
        // A service too slow to answer in time is no better than none.
        CommandCase{"TrickledReply", "6|3|http://example.test/6.3", "?trickle=400#", 1,
                    "Unable to check for updates.\n"},
        CommandCase{"TrickledHead", "6|3", "?trickle_head=400#", 1,
                    "Unable to check for updates.\n"},
        CommandCase{"SilentService", "6|3", "?hang=1#", 1, "Unable to check for updates.\n"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
