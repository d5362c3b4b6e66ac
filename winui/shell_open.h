#pragma once

#include <windows.h>

#include <string>

// What the shell is asked to open.
enum class ShellVerb {
    Open,      // a web page: http and https addresses only
    Explore,   // a folder in the file explorer: a local folder that exists
    OpenFile,  // a local file that exists, with the program the system has for its type
};

// Opens target with the shell; what the shell then does is not examined. Anything else than the
// verb allows (a program, a document, an address of another scheme) is dropped like a failed open:
// addresses may come from outside (the update service names its own page).
void ShellOpen(ShellVerb verb, const std::string& target, HWND owner = nullptr);

// True for an http or https address (the scheme in any case).
bool IsWebAddress(const std::string& target);
