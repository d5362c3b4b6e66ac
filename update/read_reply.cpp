#include "update/read_reply.h"

#include "platform/http.h"

#include <cstring>

namespace {

// The reply counts as text only up to its first zero byte, so a 0xFF after one is let through.
bool HoldsByteFF(const char* text) {
    return std::strchr(text, '\xFF') != nullptr;
}

}  // namespace

bool ReadReply(platform::HttpRequest& request, char (&buffer)[kReplyBufferSize], std::uint32_t& count) {
    std::memset(buffer, 0, sizeof buffer);
    count = 0;
    for (;;) {
        char piece[kReplyPieceSize];
        std::ptrdiff_t got = request.Read(piece, sizeof piece);
        if (got <= 0) break;  // end of the body, or a read error: keep what arrived
        if (count + static_cast<std::size_t>(got) > kReplyBufferSize - 1) return false;
        std::memcpy(buffer + count, piece, static_cast<std::size_t>(got));
        count += static_cast<std::uint32_t>(got);
        if (HoldsByteFF(buffer)) break;
    }
    return !HoldsByteFF(buffer);
}
