#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the update service's reply says: "major|minor|information address".
struct UpdateReply {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::string address;
};

// Reads a reply the way the program always has. The major number starts at the first
// position whose decimal value is not 0 (so leading text is passed over), while the minor
// number and the address are fields 1 and 2 of the whole reply. Each number keeps its low
// 16 bits. The reply is text up to its first zero byte, but the search for the major number
// runs over all bytes received.
UpdateReply ParseUpdateReply(std::string_view reply);

// The value of a text as C's atoi reads it: white space, one optional sign, digits; no
// digits give 0. Out-of-range values are held at the limits of a 32-bit int.
std::int32_t DecimalValue(std::string_view text);
