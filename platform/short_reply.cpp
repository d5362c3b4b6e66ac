#include "platform/short_reply.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/http.h"

namespace platform {
namespace {

// The reply counts as text only up to its first zero byte, so a 0xFF after one is let through.
bool HoldsByteFF(const char* text) {
    return std::strchr(text, '\xFF') != nullptr;
}

}  // namespace

bool ReadShortReply(HttpRequest& request, std::span<char> buffer, std::size_t pieceSize,
                    std::size_t& count) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    count = 0;
    if (buffer.empty()) return false;
    std::vector<char> piece(pieceSize);
    for (;;) {
        std::ptrdiff_t got = request.Read(piece.data(), piece.size());
        if (got <= 0) break;  // end of the body, or a read error: keep what arrived
        if (count + static_cast<std::size_t>(got) > buffer.size() - 1) return false;
        std::memcpy(buffer.data() + count, piece.data(), static_cast<std::size_t>(got));
        count += static_cast<std::size_t>(got);
        if (HoldsByteFF(buffer.data())) break;
    }
    return !HoldsByteFF(buffer.data());
}

}  // namespace platform
