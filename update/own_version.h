#pragma once

#include <cstdint>

// The program's own file version as the two 32-bit halves of a Windows file version:
// ms = major << 16 | minor, ls = third << 16 | fourth. Returns false, with both outputs
// untouched, when the version cannot be read.
bool GetOwnFileVersion(std::uint32_t& ms, std::uint32_t& ls);
