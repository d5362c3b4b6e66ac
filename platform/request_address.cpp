#include "platform/request_address.h"

namespace platform {

std::string RequestAddress(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string request;
    request.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            request += '%';
            request += kHex[byte >> 4];
            request += kHex[byte & 0xF];
        } else {
            request += c;
        }
    }
    return request;
}

}  // namespace platform
