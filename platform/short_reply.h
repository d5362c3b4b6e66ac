#pragma once

#include <cstddef>
#include <span>

namespace platform {

class HttpRequest;

// Reads a short reply whole into buffer, pieceSize bytes per read, zero-terminated, and its
// length into count. False when the reply does not fit in buffer with its terminator, or holds
// a byte 0xFF before its first zero byte. A failed read ends the reply with what had arrived.
bool ReadShortReply(HttpRequest& request, std::span<char> buffer, std::size_t pieceSize,
                    std::size_t& count);

}  // namespace platform
