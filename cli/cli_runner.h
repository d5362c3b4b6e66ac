#pragma once

#include <string>
#include <vector>

#include "cli/exit_status.h"

// melodrift-cli from its arguments (without the program name) to its exit status.
int RunCommandLine(const std::vector<std::string>& arguments);
