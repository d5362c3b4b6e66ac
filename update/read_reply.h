#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class HttpRequest;
}

inline constexpr std::size_t kReplyBufferSize = 1024;  // the reply holds at most 1023 bytes
inline constexpr std::size_t kReplyPieceSize = 512;

// Reads a short reply completely into buffer, zero-terminated, and its length into count.
// False when the reply is longer than 1023 bytes or holds a byte 0xFF before its first zero
// byte. A failed read ends the reply with what had arrived.
bool ReadReply(platform::HttpRequest& request, char (&buffer)[kReplyBufferSize], std::uint32_t& count);
