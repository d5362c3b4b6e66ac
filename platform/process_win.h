#pragma once

#include <string>
#include <string_view>
#include <vector>

// How an argument vector becomes one Windows command line (CreateProcessW takes no vector).
namespace platform {

// Appends argument, after a blank when the line is not empty. Plain words stay bare; anything
// else is quoted so that CommandLineToArgvW and the C run-time give back exactly argument.
void AppendQuotedArgument(std::wstring& commandLine, std::wstring_view argument);
std::wstring CommandLineOf(const std::vector<std::string>& arguments);

}  // namespace platform
