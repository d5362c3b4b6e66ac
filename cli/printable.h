#pragma once

#include <string>
#include <string_view>

// The text made safe for a terminal: titles, error texts and addresses come from the network
// and must not drive it. Control characters (C0, DEL and C1, U+0080 to U+009F) become blanks;
// bytes that are not UTF-8 become U+FFFD, one for each broken sequence.
std::string Printable(std::string_view text);

// The columns a terminal gives a code point: 0 for combining marks and other zero-width ones,
// 2 for East Asian wide and full-width characters and emoji, 1 for the rest.
int TerminalColumns(char32_t point);
