#include "analysis/text_util.h"

#include <algorithm>

namespace analysis_detail {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t found = text.find(from);
    if (from.empty() || found == std::string::npos) return;
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    while (found != std::string::npos) {
        result.append(text, start, found - start);
        result.append(to);
        start = found + from.size();
        found = text.find(from, start);
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

void RemoveAll(std::string& text, char character) {
    text.erase(std::remove(text.begin(), text.end(), character), text.end());
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace analysis_detail
