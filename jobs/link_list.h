#pragma once

#include <string>
#include <string_view>
#include <vector>

// Links handed over as text, dropped or pasted: one a line, or several separated by blanks.
struct LinkList {
    std::vector<std::string> links;    // http and https addresses, in the order given
    std::vector<std::string> refused;  // everything else that was given, as given
};

// Blank lines and lines that begin with "#" (comments of a text/uri-list) give nothing.
LinkList ReadLinks(std::string_view text);

// The one message that names the refused links: the first few, each cut to a readable length,
// and how many more there were.
std::string SkippedLinksText(const std::vector<std::string>& refused);
