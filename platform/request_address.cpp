/*
 * Rewrites an address into request form one byte at a time. Bytes up to and including the blank,
 * and the delete byte, become %XX anywhere. From the end of the host on, each other byte is kept
 * only if a URI allows it there.
 */
#include "platform/request_address.h"

#include <algorithm>

namespace platform {
namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a URI allows as it is after the host: unreserved and sub-delims characters, ":", "@",
// "/" and "?" (RFC 3986). "%", "#", "[" and "]" are decided where they stand.
bool IsUriCharacter(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9'))
        return true;
    constexpr std::string_view kOthers = "-._~!$&'()*+,;=:@/?";
    return kOthers.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string RequestAddress(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t scheme = address.find("://");
    const std::size_t hostEnd =
        scheme == std::string_view::npos
            ? 0
            : std::min(address.find_first_of("/?#", scheme + 3), address.size());
    std::string request;
    request.reserve(address.size());
    bool inFragment = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        const auto byte = static_cast<unsigned char>(c);
        bool keep = byte > 0x20 && byte != 0x7F;
        if (keep && i >= hostEnd) {
            if (c == '%') {
                keep = i + 2 < address.size() && IsHexDigit(address[i + 1]) &&
                       IsHexDigit(address[i + 2]);
            } else if (c == '#') {
                // Only the first "#" stays, as the start of the fragment; any later one is written
                // as %23.
                keep = !inFragment;
                inFragment = true;
            } else {
                keep = IsUriCharacter(byte);
            }
        }
        if (keep) {
            request += c;
        } else {
            request += '%';
            request += kHex[byte >> 4];
            request += kHex[byte & 0xF];
        }
    }
    return request;
}

}  // namespace platform
