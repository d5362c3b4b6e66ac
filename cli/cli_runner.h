#pragma once

#include <string>
#include <vector>

// melodrift-cli from its arguments (without the program name) to its exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

inline constexpr int kExitCompleted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;
