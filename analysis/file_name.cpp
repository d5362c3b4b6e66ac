#include <algorithm>

#include "analysis/analysis.h"

void MakeFileNameSafe(std::string& text) {
    // All nine are ASCII, so removing them never splits a UTF-8 sequence.
    constexpr std::string_view kUnsafe = ":\"*?<>|/\\";
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return kUnsafe.find(c) != std::string_view::npos; }),
               text.end());
}
