#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "platform/utf16.h"

// The wide command line, so that names outside the ANSI code page reach us intact.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::WideToUtf8(argv[i]));
    return RunCommandLine(arguments);
}
