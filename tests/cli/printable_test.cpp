// What melodrift-cli lets through to the terminal: titles, status texts and addresses come from
// the network, so no control character and no broken UTF-8 reaches the screen.
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/job_view.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

struct FilterCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintableTest : public testing::TestWithParam<FilterCase> {};

TEST_P(PrintableTest, Filters) {
    EXPECT_EQ(Printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTest,
    testing::Values(
        FilterCase{"Plain", "Back in Black - 1980", "Back in Black - 1980"},
        FilterCase{"WideCharacters", "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBF",
                   "K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xEF\xBF\xBF"},
        FilterCase{"C0AndDelete",
                   std::string("a\x1b[2J\r\n\tb\x7F", 10) + std::string(1, '\0') + "c",
                   "a [2J   b  c"},
        FilterCase{"C1",
                   "a\xC2\x80"
                   "b\xC2\x9B"
                   "2Jc\xC2\x9F"
                   "d",
                   "a b 2Jc d"},
        FilterCase{"FirstAfterC1", "\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        FilterCase{"RawC1Byte",
                   "a\x9B"
                   "2J",
                   "a" + kReplacement + "2J"},
        FilterCase{"StrayContinuations", "\x80\xBF", kReplacement + kReplacement},
        FilterCase{"ImpossibleBytes", "\xC0\xAF\xFE\xFF",
                   kReplacement + kReplacement + kReplacement + kReplacement},
        FilterCase{"Overlong",
                   "\xE0\x80\xAF"
                   "x",
                   kReplacement + kReplacement + kReplacement + "x"},
        FilterCase{"Surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        FilterCase{"PastLastCodePoint", "\xF4\x90\x80\x80",
                   kReplacement + kReplacement + kReplacement + kReplacement},
        FilterCase{"TruncatedInTheMiddle",
                   "a\xE2\x82"
                   "b\xF0\x9F\x8E"
                   "c",
                   "a" + kReplacement + "b" + kReplacement + "c"},
        FilterCase{"TruncatedAtTheEnd", "a\xF0\x9F", "a" + kReplacement},
        FilterCase{"LeadWithoutFollower", "\xC3", kReplacement}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

struct NoControl final : JobControl {
    bool Stop(JobId) override { return false; }
    bool CancelWaiting(JobId) override { return false; }
    void DownloadAgain(const std::string&, int, int) override {}
    void AddLinks(const std::string&) override {}
};

// Each way a text reaches the screen goes through the filter, on a terminal and elsewhere.
TEST(JobViewTest, EveryLineIsFiltered) {
    const std::string hostile =
        "T\xC2\x9B"
        "2J\x1b]0;x\x07\xFF";
    const std::string shown = "T 2J ]0;x " + kReplacement;
    for (const bool live : {false, true}) {
        std::ostringstream out;
        NoControl control;
        GridModel rows(control);
        JobView view(rows, out, live, 200);
        rows.AddLink(1, hostile, 0, 1, false);
        view.Show(0, 1);
        rows.AddJob(1, hostile + "!");
        JobStatus status;
        status.job = 1;
        status.text = hostile;
        rows.ApplyStatus(status);
        view.Update(0);
        view.Print(0, hostile);
        view.Refresh(true);
        const std::string text = out.str();
        EXPECT_EQ(text.find('\xC2'), std::string::npos) << live;
        EXPECT_EQ(text.find('\x9B'), std::string::npos) << live;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << live;
        EXPECT_EQ(text.find('\xFF'), std::string::npos) << live;
        EXPECT_NE(text.find("[1] " + shown + "\n"), std::string::npos) << live << text;
    }
}

}  // namespace
