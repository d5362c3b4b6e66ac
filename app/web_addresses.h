#pragma once

#include <string>

// The few web addresses the program knows: built-in defaults from res/web_addresses.def,
// each overridable by its environment variable (read at every call, so tests can change it).
enum class WebAddress {
#define X(id, variable, fallback) id,
#include "res/web_addresses.def"
#undef X
};

std::string GetWebAddress(WebAddress which);
