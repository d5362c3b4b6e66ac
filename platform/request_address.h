#pragma once

#include <string>
#include <string_view>

namespace platform {

// The address as a request can carry it, a URI by the letter. Addresses taken from a video
// page may hold bytes no URI may hold once the page's own encoding is undone: blanks (a "+"
// in a field becomes one), quotes and braces of a field written as the page wrote it, UTF-8.
// A client may refuse such an address and a strict server answers it with 400. So after the
// host, every byte a URI does not allow there is written as %XX: those up to the blank, the
// delete character, those from 0x80, and " < > \ ^ ` { | } [ ], as well as a "%" that begins
// no %XX. What is valid stays byte for byte, %XX included. The host keeps its brackets (an
// IPv6 address) and its letters; only blanks and control bytes are encoded there, as they are
// in the rest. A "#" begins the fragment, which no request carries.
std::string RequestAddress(std::string_view address);

}  // namespace platform
