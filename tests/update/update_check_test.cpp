/*
 * Drives the update check against a local demo site whose reply each test sets, and compares the
 * lines a recording prompter collects with the expected questions, messages and opened addresses.
 * VersionedCheck replaces the build's own version, so a reply can be tried against any current
 * version. The parameterized suite covers how replies are read and what the user is shown. The
 * single tests cover the request sent, failures, the service address taken from
 * MELODRIFT_UPDATE_URL, and checks run through RunUpdateCheck and StartUpdateCheck.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "tests/support/closed_port.h"
#include "tests/support/request_header.h"
#include "tests/update/test_prompter.h"
#include "tools/demosite/demosite.h"
#include "update/update_thread.h"

namespace {

using namespace std::string_literals;

// Packs a version pair with the major in the high 16 bits and the minor in the low 16: Ms(6, 2) is
// 0x60002, which the request carries as m=60002.
constexpr std::uint32_t Ms(std::uint32_t major, std::uint32_t minor) {
    return major << 16 | minor;
}

// A check that reports the version a test gives it instead of the build's own.
class VersionedCheck final : public CUpdateCheck {
public:
    VersionedCheck(Prompter& prompter, bool interactive, std::uint32_t ms, std::uint32_t ls,
                   bool known = true)
        : CUpdateCheck(prompter, interactive), ms_(ms), ls_(ls), known_(known) {}

protected:
    // With known false the check gets no version at all, and the tests expect that to end it
    // before any request or message.
    bool ReadOwnVersion(std::uint32_t& ms, std::uint32_t& ls) override {
        if (!known_) return false;
        ms = ms_;
        ls = ls_;
        return true;
    }

private:
    std::uint32_t ms_;
    std::uint32_t ls_;
    bool known_;
};

// An address on loopback where nothing listens.
std::string UnreachableAddress() {
    return "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) +
           "/php/update.php";
}

// Builds the exact question line the prompter records when the reply names a newer version;
// current and newest are given as the test expects them shown, for example "6.2" and "6.3".
std::string Question(const char* current, const char* newest) {
    return "question: You currently use version "s + current +
           " of this program. The newest version " + newest +
           " is available online. Do you want to see more information?";
}
const std::string kUpToDate = "message: You already have the latest version installed.";
const std::string kFailed = "message: Unable to check for updates.";

class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        // Positional aggregate initialisation fills only the first two fields, connect and stall,
        // with 5 s each; the other limits keep the struct's defaults.
        platform::SetHttpTimeouts({std::chrono::seconds(5), std::chrono::seconds(5)});
        ASSERT_TRUE(site_.Start());
    }
    std::string ServiceUrl() const { return site_.BaseUrl() + "/php/update.php"; }
    // The check appends its own query; behind a "#" that stays out of the request, so the
    // site sees only the fault parameters.
    std::string FaultUrl(const std::string& faults) const {
        return ServiceUrl() + "?" + faults + "#";
    }
    void ExpectOneRequest(const std::string& target) const {
        std::vector<demosite::RecordedRequest> requests = site_.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, target);
    }

    demosite::Server site_;
};

struct CheckCase {
    const char* name;
    std::string reply;
    std::uint32_t ms = Ms(6, 2);
    std::uint32_t ls = Ms(0, 1);
    bool interactive = true;
    bool answerYes = true;
    std::vector<std::string> shown = {};

    void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kPadded1023 = "6|3|http://example.test/" + std::string(1023 - 24, 'a');

class UpdateCheckReplyTest : public UpdateCheckTest,
                             public testing::WithParamInterface<CheckCase> {};

// The lines are read right after CheckUrl returns, so the whole outcome must already be recorded
// by then.
TEST_P(UpdateCheckReplyTest, ShowsTheOutcome) {
    const CheckCase& c = GetParam();
    site_.SetUpdateReply(c.reply);
    RecordingPrompter prompter;
    prompter.answerYes = c.answerYes;
    VersionedCheck check(prompter, c.interactive, c.ms, c.ls);
    check.CheckUrl(ServiceUrl());
    EXPECT_EQ(prompter.Shown(), c.shown);
}

// Worked cases: 65542|65537 keeps the low 16 bits, 6.1, which is older than 6.2 and so up to date;
// 70000 cut the same way is 4464, which is newer; in 0|9 the major search skips the 0 and the bar
// and starts at the 9 while the minor is still the second field, giving 9.9; v|6|3 shifts the
// minor to 6 and the address to "3", which is neither http nor https and so is not opened.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateCheckReplyTest,
    testing::Values(
        CheckCase{.name = "NewerYesOpens",
                  .reply = "6|3|http://example.test/new",
                  .shown = {Question("6.2", "6.3"), "open: http://example.test/new"}},
        CheckCase{.name = "NewerNoOpensNothing",
                  .reply = "6|3|http://example.test/new",
                  .answerYes = false,
                  .shown = {Question("6.2", "6.3")}},
        CheckCase{.name = "NewerSilentStillAsks",
                  .reply = "6|3|https://example.test/new",
                  .interactive = false,
                  .shown = {Question("6.2", "6.3"), "open: https://example.test/new"}},
        CheckCase{.name = "NewerMajor",
                  .reply = "7|0|HTTP://example.test/",
                  .ms = Ms(6, 65535),
                  .shown = {Question("6.65535", "7.0"), "open: HTTP://example.test/"}},
        CheckCase{.name = "OtherSchemeNotOpened",
                  .reply = "6|3|file:///etc/passwd",
                  .shown = {Question("6.2", "6.3")}},
        CheckCase{.name = "SameVersion", .reply = "6|2|http://example.test/", .shown = {kUpToDate}},
        CheckCase{.name = "ThirdAndFourthDoNotCount",
                  .reply = "6|2|http://example.test/",
                  .ls = Ms(9, 9),
                  .shown = {kUpToDate}},
        CheckCase{
            .name = "SameVersionSilent", .reply = "6|2|http://example.test/", .interactive = false},
        CheckCase{
            .name = "OlderVersion", .reply = "5|9|http://example.test/", .shown = {kUpToDate}},
        CheckCase{.name = "BareMajorHasNoAddress", .reply = "7", .shown = {Question("6.2", "7.0")}},
        CheckCase{.name = "LeadingWhiteSpace",
                  .reply = "\r\n 6|3|http://example.test/",
                  .shown = {Question("6.2", "6.3"), "open: http://example.test/"}},
        CheckCase{.name = "LetterWithBarShiftsFields",
                  .reply = "v|6|3|http://example.test/",
                  .shown = {Question("6.2", "6.6")}},
        CheckCase{.name = "ZeroMajorReadsNine",
                  .reply = "0|9|http://example.test/",
                  .shown = {Question("6.2", "9.9"), "open: http://example.test/"}},
        CheckCase{.name = "NumbersCutTo16Bits",
                  .reply = "65542|65537|http://example.test/",
                  .shown = {kUpToDate}},  // 6.1
        CheckCase{.name = "CutNumbersStillNewer",
                  .reply = "70000|3",
                  .shown = {Question("6.2", "4464.3")}},
        CheckCase{.name = "Reply1023BytesIsRead",
                  .reply = kPadded1023,
                  .shown = {Question("6.2", "6.3"), "open: " + kPadded1023.substr(4)}},
        CheckCase{.name = "Reply1024BytesEndsQuietly", .reply = kPadded1023 + "a"},
        CheckCase{.name = "ByteFFEndsQuietly", .reply = "6|3|http://example.test/\xFF"},
        CheckCase{.name = "ByteFFAfterZeroByteIgnored",
                  .reply = "6|3\0\xFF"s,
                  .shown = {Question("6.2", "6.3")}},
        CheckCase{.name = "EmptyReplyFails", .reply = "", .shown = {kFailed}},
        CheckCase{.name = "EmptyReplySilent", .reply = "", .interactive = false}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Ms(0x9AB, 0xCDEF) packs to 0x9ABCDEF, so the expected s=9abcdef shows the low word sent as
// lower-case hex, beside m=60002 for 6.2.
TEST_F(UpdateCheckTest, SendsVersionInHexWithoutCaching) {
    site_.SetUpdateReply("6|2");
    RecordingPrompter prompter;
    VersionedCheck check(prompter, true, Ms(6, 2), Ms(0x9AB, 0xCDEF));
    check.CheckUrl(ServiceUrl());

    ExpectOneRequest("/php/update.php?m=60002&s=9abcdef");
    std::vector<demosite::RecordedRequest> requests = site_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto header = [&](const std::string& name) {
        return testsupport::RequestHeader(requests[0], name);
    };
    EXPECT_EQ(header("User-Agent"), "Melodrift");
    EXPECT_EQ(header("Pragma"), "no-cache");
    EXPECT_EQ(header("Cache-Control"), "no-cache");
}

TEST_F(UpdateCheckTest, UnknownOwnVersionEndsWithoutRequestOrMessage) {
    site_.SetUpdateReply("7|0|http://example.test/");
    RecordingPrompter prompter;
    // The zeros given for the version are never read, since known=false makes ReadOwnVersion fail.
    VersionedCheck check(prompter, true, 0, 0, /*known=*/false);
    check.CheckUrl(ServiceUrl());
    EXPECT_TRUE(prompter.Shown().empty());
    EXPECT_TRUE(site_.Requests().empty());
}

// The address is a closed loopback port, so no connection is made: a silent check stays quiet
// while an interactive one reports kFailed.
TEST_F(UpdateCheckTest, UnreachableServiceFailsOnlyWhenInteractive) {
    const std::string address = UnreachableAddress();
    for (bool interactive : {false, true}) {
        RecordingPrompter prompter;
        VersionedCheck check(prompter, interactive, Ms(6, 2), 1);
        check.CheckUrl(address);
        EXPECT_EQ(prompter.Shown(), interactive ? std::vector{kFailed} : std::vector<std::string>{})
            << "interactive " << interactive;
    }
}

TEST_F(UpdateCheckTest, ErrorStatusIsAFailureNotAVersion) {
    // The body of an error page must not be taken for the newest version.
    site_.SetUpdateReply("7|0|http://example.test/");
    RecordingPrompter prompter;
    VersionedCheck check(prompter, true, Ms(6, 2), 1);
    check.CheckUrl(FaultUrl("status=500"));
    ExpectOneRequest("/php/update.php?status=500");
    EXPECT_EQ(prompter.Shown(), std::vector{kFailed});
}

TEST_F(UpdateCheckTest, ReadErrorKeepsWhatArrived) {
    site_.SetUpdateReply("6|3|http://example.test/new");
    RecordingPrompter prompter;
    VersionedCheck check(prompter, true, Ms(6, 2), 1);
    check.CheckUrl(FaultUrl("reset=4"));  // the connection drops after "6|3|"
    ExpectOneRequest("/php/update.php?reset=4");
    // The four bytes that arrived parse as 6.3 with no address, so the question is asked but
    // nothing is opened.
    EXPECT_EQ(prompter.Shown(), std::vector{Question("6.2", "6.3")});
}

TEST_F(UpdateCheckTest, CheckTakesTheConfiguredServiceAddress) {
    site_.SetUpdateReply("99|0");
    // Check is handed kUpdateServiceString, and a reply of 99.0 reaching the prompter shows it
    // asked the address set here.
    setenv("MELODRIFT_UPDATE_URL", ServiceUrl().c_str(), 1);
    RecordingPrompter prompter;
    VersionedCheck check(prompter, true, Ms(6, 2), 1);
    check.Check(kUpdateServiceString);
    unsetenv("MELODRIFT_UPDATE_URL");
    EXPECT_EQ(prompter.Shown(), std::vector{Question("6.2", "99.0")});
}

TEST_F(UpdateCheckTest, OwnVersionIsTheBuildVersion) {
    // The build is 6.2.0.1: the service is asked with m=60002 and s=1.
    site_.SetUpdateReply("6|2");
    RecordingPrompter prompter;
    CUpdateCheck check(prompter, true);
    check.CheckUrl(ServiceUrl());
    ExpectOneRequest("/php/update.php?m=60002&s=1");
    EXPECT_EQ(prompter.Shown(), std::vector{kUpToDate});
}

TEST_F(UpdateCheckTest, ErrorRaisedInCheckIsCaught) {
    site_.SetUpdateReply("7|0|http://example.test/");
    setenv("MELODRIFT_UPDATE_URL", ServiceUrl().c_str(), 1);
    for (bool interactive : {false, true}) {
        RecordingPrompter prompter;
        // Ask records the question and then throws; RunUpdateCheck must catch it and add kFailed
        // only for an interactive run, and the loop reaching its second pass shows nothing
        // escaped.
        prompter.throwOnQuestion = true;
        RunUpdateCheck(prompter, interactive);
        std::vector<std::string> expected{Question("6.2", "7.0")};
        if (interactive) expected.push_back(kFailed);
        EXPECT_EQ(prompter.Shown(), expected) << "interactive " << interactive;
    }
    unsetenv("MELODRIFT_UPDATE_URL");
}

TEST_F(UpdateCheckTest, ChecksOnTheirOwnThreadsRunSideBySide) {
    site_.SetUpdateReply("6|2");
    setenv("MELODRIFT_UPDATE_URL", ServiceUrl().c_str(), 1);
    auto prompter = std::make_shared<RecordingPrompter>();
    constexpr int kChecks = 4;
    // Each StartUpdateCheck shares ownership of the prompter with its thread; four up-to-date
    // lines arriving show that all four checks ran to the end.
    for (int i = 0; i < kChecks; ++i) ASSERT_TRUE(StartUpdateCheck(prompter, true));
    ASSERT_TRUE(prompter->WaitFor(kChecks));
    EXPECT_EQ(prompter->Shown(), std::vector<std::string>(kChecks, kUpToDate));
    // Each thread lets go of the prompter as it ends; wait for that before the site goes away.
    for (int i = 0; i < 3000 && prompter.use_count() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(prompter.use_count(), 1);
    unsetenv("MELODRIFT_UPDATE_URL");
}

}  // namespace
