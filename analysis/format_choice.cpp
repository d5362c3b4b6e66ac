#include <array>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/text_util.h"

namespace {

// One level of a quality ladder: its format codes in order of preference, the question asked
// before stepping down, and the level below (-1: none). The list index is the level's position.
struct Level {
    std::vector<int> codes;
    std::string_view question;
    int next;
};

constexpr int kLevelCount = 7;
constexpr int kVideoKind = 1;
constexpr int kBestAvailable = 6;  // video only: levels 5 down to 0, without questions

const std::array<Level, kLevelCount> kVideoLadder = {{
    {{5, 0}, "", -1},
    {{34, 18, 43}, "This format is not available. Try 240p quality?", 0},
    {{35, 44}, "This format is not available. Try 360p quality?", 1},
    {{22, 45}, "This format is not available. Try 480p quality?", 2},
    {{37}, "This format is not available. Try 720p quality?", 3},
    {{38}, "This format is not available. Try 1080p quality?", 4},
    {{}, "", -1},  // "Best Available" never runs itself; it starts level 5 with the skip flag
}};

const std::array<Level, kLevelCount> kAudioLadder = {{
    {{5, 0}, "", -1},
    {{34, 35, 43, 44, 18, 45, 22, 37, 38}, "", -1},
    {{18}, "This format is not available. Try 22KHz MP3, 64kbps?", 0},
    {{43, 44}, "This format is not available. Try 44KHz AAC, 96kbps?", 2},
    {{34, 35}, "This format is not available. Try 44KHz Voribs, 128kbps?", 3},
    {{22, 37, 38}, "This format is not available. Try 44KHz AAC, 128kbps?", 4},
    {{45}, "This format is not available. Try 44KHz AAC, 192kbps?", 5},
}};

// Position of the first "itag=CODE" anywhere in the map text: a plain text search, so a
// longer code that starts with the same digits matches as well.
std::size_t FindFormatCode(const std::string& streamMap, int code) {
    return analysis_detail::FindText(streamMap, "itag=" + std::to_string(code));
}

}  // namespace

void SelectStreamEntry(std::string& streamMap, std::size_t markerPosition) {
    const std::size_t comma = streamMap.find(',', markerPosition);
    if (comma != std::string::npos) streamMap.resize(comma);
    // The last entry of the JSON form is followed by the string's closing quote.
    if (streamMap.ends_with('"')) streamMap.pop_back();
    const std::size_t lastComma = streamMap.rfind(',');
    if (lastComma != std::string::npos) streamMap.erase(0, lastComma + 1);
}

bool ChooseFormat(std::string& streamMap, std::int32_t downloadKind, std::int32_t qualityIndex,
                  JobHost* window, std::int32_t& chosenIndex) {
    if (qualityIndex < 0 || qualityIndex >= kLevelCount) return false;
    const auto& ladder = downloadKind == kVideoKind ? kVideoLadder : kAudioLadder;
    int level = qualityIndex;
    bool skipQuestions = false;
    if (downloadKind == kVideoKind && qualityIndex == kBestAvailable) {
        level = kBestAvailable - 1;
        skipQuestions = true;
    }
    // Every next level lies below its level, so the walk visits each level at most once.
    for (;;) {
        for (int code : ladder[level].codes) {
            const std::size_t position = FindFormatCode(streamMap, code);
            if (position == std::string::npos) continue;
            SelectStreamEntry(streamMap, position);
            if (window) window->SetQualitySelection(level);
            chosenIndex = level;
            return true;
        }
        const int next = ladder[level].next;
        if (next < 0) return false;
        if (!skipQuestions && !(window && window->Ask(Question::Choice, ladder[level].question)))
            return false;
        level = next;
    }
}
