#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tools/demosite/body.h"
#include "tools/demosite/reply.h"

namespace demosite {

// Answers that break HTTP's own rules on lengths and ranges, as broken servers and proxies
// send them. httplib would set their heads right, so they are written on the connection's
// socket itself, which is closed afterwards. Asked for with query parameters:
//   closed=1      the body has no length and no chunks: it ends where the connection closes
//   closed=206    the same for ranged answers (206) only
//   extra=N       a ranged answer (206) carries N bytes past the range its Content-Range names
//   whole=1       a ranged answer carries the whole body from its first byte
//   multipart=1   a ranged answer comes as multipart/byteranges, the asked range its one part
// extra and whole count their bytes in Content-Length unless closed=1 leaves it out.
// True when the request asks for a lie that fits this answer and it was sent; response holds
// the status and headers the honest answer would have had. reset cuts the body after that
// many bytes.
bool SendLyingReply(const httplib::Request& request, const httplib::Response& response,
                    const std::string& type, const Body& body, std::optional<std::uint64_t> reset,
                    const ReplyContext& context);

}  // namespace demosite
