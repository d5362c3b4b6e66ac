// The update service's reply comes from the network: any bytes must parse without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    UpdateReply parsed = ParseUpdateReply(reply);
    // The address is one field of the reply's text: no separator, no zero byte, taken from it.
    if (parsed.address.find('|') != std::string_view::npos) std::abort();
    if (parsed.address.find('\0') != std::string_view::npos) std::abort();
    if (!parsed.address.empty() && reply.find(parsed.address) == std::string_view::npos)
        std::abort();
    return 0;
}
