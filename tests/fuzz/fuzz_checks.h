#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "analysis/analysis.h"

// Stops the run with a message when an invariant of the analysis does not hold; libFuzzer
// then keeps the input that broke it.
inline void FuzzCheck(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Text that the analysis hands on must be well-formed UTF-8 without zero bytes.
inline bool IsCleanText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && Utf8ToText(text) == text;
}
