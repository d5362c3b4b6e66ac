#pragma once

#include <string>
#include <string_view>

namespace platform {

// The address as a request can carry it: every byte up to the blank and the delete character
// written as %XX. Addresses taken from a video page may hold them once the page's own encoding
// is undone (a "+" in a field becomes a blank), and an HTTP client refuses such an address.
std::string RequestAddress(std::string_view address);

}  // namespace platform
