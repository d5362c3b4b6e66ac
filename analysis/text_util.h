#pragma once

#include <string>
#include <string_view>

// Small replace and remove helpers shared by the analysis files. Each makes one left-to-right
// pass and never looks again at text it has just put in, so every call is linear.
namespace analysis_detail {

// Replaces every occurrence of from (non-empty) by to.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// Removes every occurrence of the character.
void RemoveAll(std::string& text, char character);

bool IsAsciiDigit(char c);

}  // namespace analysis_detail
