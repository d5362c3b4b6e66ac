/*
 * Runs the arguments after the program name and exits with their status.
 */
#include <string>
#include <vector>

#include "cli/cli_runner.h"

int main(int argc, char** argv) {
    return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
