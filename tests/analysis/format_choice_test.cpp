/*
 * Tests SelectStreamEntry and ChooseFormat against format maps built as comma-separated
 * "itag=N&url=mediaN" entries. A ScriptedHost answers each question in turn from a list and
 * records the questions asked and the selections reported. Each case therefore checks the whole
 * exchange: which questions came and in what order, then which entry and index were chosen. A
 * failed choice must leave the map, the selections and the chosen index untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "scripted_host.h"

namespace {

// Values passed as the kind argument; only 1 is treated as video, as the cases with kinds 2 and -1
// show.
constexpr int kAudio = 0;
constexpr int kVideo = 1;

// A map text with one entry per format code, in the given order.
std::string MapWith(const std::vector<int>& codes) {
    std::string map;
    for (int code : codes) {
        if (!map.empty()) map += ',';
        map += "itag=" + std::to_string(code) + "&url=media" + std::to_string(code);
    }
    return map;
}

// The text a successful choice must cut the map down to: the lone entry of the chosen code.
std::string EntryOf(int code) {
    return MapWith({code});
}

TEST(SelectStreamEntry, CutsTheMapDownToTheEntryHoldingThePosition) {
    struct Case {
        std::string map;
        std::size_t position;
        std::string expected;
    };
    // Positions are byte offsets into the map: 8 lies inside "second" (6..11) and 5 is the comma
    // after "first". A '"' ends the last entry, so text after it is not part of the map.
    const Case cases[] = {
        {"first,second,third", 0, "first"},
        {"first,second,third", 8, "second"},
        {"first,second,third", 13, "third"},
        {"first,second,third", 5, "first"},  // on a comma: the entry in front of it
        {R"(first,last", "next_key": "x, y")", 6, "last"},
        {R"(only")", 0, "only"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string map = c.map;
        SelectStreamEntry(map, c.position);
        EXPECT_EQ(map, c.expected) << c.map << " @" << c.position;
    }
}

// One table case: the kind and quality index asked for, the codes the page offers in order, the
// host's answers and the questions expected, then the code and index expected; chosenCode -1 means
// the choice must fail.
struct Walk {
    const char* name;
    int kind;
    int index;
    std::vector<int> offered;
    std::vector<bool> answers;
    std::vector<std::string> questions;
    int chosenCode;  // -1: nothing chosen
    int chosenIndex;
};

// Indexes 0..6 are valid for both kinds, while -1 and 7 fail without a question. The order of
// codes on the page does not decide which wins. Each Yes moves to the quality named in the
// question, and a No fails the choice. Some levels fail without asking, as the 240p and 128k MP3
// cases show.
const Walk kWalks[] = {
    {"video 720p takes 22 before 45 wherever they stand", kVideo, 3, {45, 22}, {}, {}, 22, 3},
    {"video 360p prefers 34", kVideo, 1, {43, 18, 34}, {}, {}, 34, 1},
    {"video 3072p, Yes then No",
     kVideo,
     5,
     {22},
     {true, false},
     {"This format is not available. Try 1080p quality?",
      "This format is not available. Try 720p quality?"},
     -1,
     0},
    {"video 3072p down the whole ladder",
     kVideo,
     5,
     {0},
     {true, true, true, true, true},
     {"This format is not available. Try 1080p quality?",
      "This format is not available. Try 720p quality?",
      "This format is not available. Try 480p quality?",
      "This format is not available. Try 360p quality?",
      "This format is not available. Try 240p quality?"},
     0,
     0},
    {"video best available asks nothing", kVideo, 6, {18}, {}, {}, 18, 1},
    {"video best available takes the top level", kVideo, 6, {5, 37, 38}, {}, {}, 38, 5},
    {"video best available with nothing", kVideo, 6, {17, 36}, {}, {}, -1, 0},
    {"video 240p ends without a question", kVideo, 0, {18}, {}, {}, -1, 0},
    {"audio 128k MP3 with none of its nine", kAudio, 1, {5, 17}, {}, {}, -1, 0},
    {"audio 128k MP3 order", kAudio, 1, {38, 18, 44}, {}, {}, 44, 1},
    {"audio 128k AAC down to 18 with two Yes",
     kAudio,
     4,
     {18},
     {true, true},
     {"This format is not available. Try 44KHz Voribs, 128kbps?",
      "This format is not available. Try 44KHz AAC, 96kbps?"},
     18,
     2},
    {"audio 128k AAC, No",
     kAudio,
     4,
     {18},
     {false},
     {"This format is not available. Try 44KHz Voribs, 128kbps?"},
     -1,
     0},
    {"audio 192kpbs Vorbis down the whole ladder",
     kAudio,
     6,
     {0},
     {true, true, true, true, true},
     {"This format is not available. Try 44KHz AAC, 192kbps?",
      "This format is not available. Try 44KHz AAC, 128kbps?",
      "This format is not available. Try 44KHz Voribs, 128kbps?",
      "This format is not available. Try 44KHz AAC, 96kbps?",
      "This format is not available. Try 22KHz MP3, 64kbps?"},
     0,
     0},
    {"audio 192k AAC", kAudio, 5, {38, 37}, {}, {}, 37, 5},
    {"any kind but 1 is audio", 2, 6, {45}, {}, {}, 45, 6},
    {"negative kind is audio", -1, 1, {22}, {}, {}, 22, 1},
    {"index below range", kVideo, -1, {5}, {}, {}, -1, 0},
    {"index above range", kAudio, 7, {5}, {}, {}, -1, 0},
};

// Each case gets a fresh host and map; chosen starts at -7 so an untouched result can be told from
// any index written.
TEST(ChooseFormat, WalksTheLadders) {
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        ScriptedHost host(walk.answers);
        const std::string offered = MapWith(walk.offered);
        std::string map = offered;
        int chosen = -7;
        const bool ok = ChooseFormat(map, walk.kind, walk.index, &host, chosen);
        EXPECT_EQ(host.questions, walk.questions);
        // On failure, false is returned and the map, the selections and chosen are exactly as
        // before the call.
        if (walk.chosenCode < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(map, offered);
            EXPECT_TRUE(host.selections.empty());
            EXPECT_EQ(chosen, -7);
        } else {
            EXPECT_TRUE(ok);
            // On success the map is cut to the chosen entry, and the host hears of exactly one
            // selection, equal to chosen.
            EXPECT_EQ(map, EntryOf(walk.chosenCode));
            EXPECT_EQ(host.selections, std::vector<int>{walk.chosenIndex});
            EXPECT_EQ(chosen, walk.chosenIndex);
        }
    }
}

// Codes are found by searching the map's text, not by parsing its entries, and these cases pin
// that down.
TEST(ChooseFormat, SearchesThePlainText) {
    ScriptedHost host;
    int chosen = -1;
    // "itag=5" matches the start of "itag=52".
    std::string map = "itag=52&url=a,itag=17&url=b";
    EXPECT_TRUE(ChooseFormat(map, kVideo, 0, &host, chosen));
    EXPECT_EQ(map, "itag=52&url=a");
    // A code found in what follows the map's last entry still counts.
    map = R"(itag=17&url=a", "fallback": "itag=18")";
    EXPECT_TRUE(ChooseFormat(map, kAudio, 2, &host, chosen));
    // The match lies in the text after the last comma, so everything from that comma up to the
    // next quote becomes the entry, leading blank included.
    EXPECT_EQ(map, R"( "fallback": "itag=18)");
    // The JSON map's closing quote goes with its last entry.
    map = R"(itag=17&url=a,itag=22&url=b", "other": 1)";
    EXPECT_TRUE(ChooseFormat(map, kVideo, 3, &host, chosen));
    EXPECT_EQ(map, "itag=22&url=b");
}

// A null host answers every question No: audio index 4 needs a question before reaching 18 and
// fails, while video index 6 asks nothing and settles on index 1, as in the table.
TEST(ChooseFormat, NoWindowAnswersNo) {
    std::string map = MapWith({18});
    int chosen = -1;
    EXPECT_FALSE(ChooseFormat(map, kAudio, 4, nullptr, chosen));
    EXPECT_TRUE(ChooseFormat(map, kVideo, 6, nullptr, chosen));
    EXPECT_EQ(chosen, 1);
}

}  // namespace
