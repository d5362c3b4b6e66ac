#pragma once

#include <string>
#include <vector>

// What the window's command line asks for: the help, the version, or links to take as if they
// were dropped onto the window.
struct WindowOptions {
    bool help = false;
    bool version = false;
    std::vector<std::string> links;
    std::string problem;  // the first wrong option, in one line; empty when there is none
};

// Reads the arguments after the program's name. "--" ends the options: what follows is a link
// even when it starts with "-".
WindowOptions ReadWindowOptions(int argc, const char* const* argv);

std::string WindowHelpText();
std::string WindowVersionText();

// Exit codes of the window program besides 0.
inline constexpr int kExitNoWindow = 1;  // no display, or a running window that did not answer
inline constexpr int kExitUsage = 2;
