/*
 * Sends a reply that deliberately breaks HTTP's length or range rules, writing it straight onto
 * the connection's socket instead of through httplib. SendLyingReply reads the query flags and
 * works out the first asked range with AskedSpan. It builds the status line and headers from the
 * honest response, then describes the body as a list of Segments, each either literal text or a
 * stretch of the resource. SendBody streams those segments in slices. The socket is then shut down
 * so httplib's later reply finds it closed.
 */
#include "tools/demosite/lying_reply.h"

#include <sys/socket.h>

#include <algorithm>
#include <vector>

#include "tools/demosite/connections.h"

namespace demosite {
namespace {

// The same boundary appears in the Content-Type header and in both delimiters, so they always
// agree.
constexpr const char* kBoundary = "demosite-byteranges";
// Caps each buffer and send, so a large body is never held whole in memory.
constexpr std::size_t kSlice = 64 * 1024;

// A stretch of the reply body: text of its own, or bytes of the resource (past its end: filler).
struct Segment {
    std::string text;
    // Only read when fromBody is set; for text segments, length is the text's size.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool fromBody = false;
};

// Both ends are inclusive, as in Content-Range.
struct Span {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// The first range the request asked for, as the honest 206 would have answered it.
std::optional<Span> AskedSpan(const httplib::Request& request, std::uint64_t size) {
    if (request.ranges.empty() || size == 0) return std::nullopt;
    const auto [first, last] = request.ranges.front();
    // A negative first offset, or one at or past the end, yields no span, so no ranged lie
    // applies.
    if (first < 0 || static_cast<std::uint64_t>(first) >= size) return std::nullopt;
    // An open end runs to the last byte and a later one is clamped: size 1000 and range 900-2000
    // give 900-999.
    const std::uint64_t end =
        last < 0 ? size - 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(last), size - 1);
    if (end < static_cast<std::uint64_t>(first)) return std::nullopt;
    return Span{static_cast<std::uint64_t>(first), end};
}

// For example, "bytes 900-999/1000".
std::string RangeText(const Span& span, std::uint64_t size) {
    return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" +
           std::to_string(size);
}

Segment Text(std::string text) {
    Segment segment;
    segment.length = text.size();
    segment.text = std::move(text);
    return segment;
}

Segment Bytes(std::uint64_t offset, std::uint64_t length) {
    return Segment{{}, offset, length, true};
}

// Loops because send may write only part of the data; MSG_NOSIGNAL keeps a vanished peer from
// raising SIGPIPE.
bool SendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Writes the segments, cut after `limit` bytes; false once the client went away.
bool SendBody(int socket, const Body& body, const std::vector<Segment>& segments,
              std::uint64_t limit) {
    std::vector<char> buffer;
    std::uint64_t sent = 0;
    for (const Segment& segment : segments) {
        // The sent count carries across segments, so the limit cuts the reply as a whole.
        for (std::uint64_t done = 0; done < segment.length && sent < limit;) {
            const std::uint64_t piece =
                std::min({segment.length - done, limit - sent, std::uint64_t{kSlice}});
            // Pre-filled so that bytes past the resource's end stay filler.
            buffer.assign(piece, '\x55');
            if (!segment.fromBody) {
                std::copy_n(segment.text.data() + done, piece, buffer.data());
            } else if (const std::uint64_t at = segment.offset + done; at < body.size) {
                body.read(at, buffer.data(),
                          static_cast<std::size_t>(std::min(piece, body.size - at)));
            }
            if (!SendAll(socket, buffer.data(), buffer.size())) return false;
            done += piece;
            sent += piece;
        }
    }
    return true;
}

}  // namespace

bool SendLyingReply(const httplib::Request& request, const httplib::Response& response,
                    const std::string& type, const Body& body, std::optional<std::uint64_t> reset,
                    const ReplyContext& context) {
    // closed=206 takes effect only on a 206; any other value except "0" always does.
    const bool closed = FlagParam(request, "closed") &&
                        (request.get_param_value("closed") != "206" || response.status == 206);
    const auto extra = NumberParam(request, "extra");
    const bool whole = FlagParam(request, "whole");
    const bool multipart = FlagParam(request, "multipart");
    const std::optional<Span> span =
        response.status == 206 ? AskedSpan(request, body.size) : std::nullopt;
    // extra, whole and multipart need a span; with nothing that fits, false lets the caller reply
    // normally.
    if (!closed && !(span && (extra || whole || multipart))) return false;

    std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                       (span ? " Partial Content" : " OK") + "\r\n";
    for (const auto& [name, value] : response.headers) {
        // These two are rewritten below to match the lie.
        if (name != "Content-Type" && name != "Content-Length")
            head += name + ": " + value + "\r\n";
    }
    std::vector<Segment> segments;
    std::string contentType = type;
    if (!span) {
        segments.push_back(Bytes(0, body.size));
    } else if (multipart) {
        contentType = std::string("multipart/byteranges; boundary=") + kBoundary;
        segments.push_back(Text(std::string("--") + kBoundary + "\r\nContent-Type: " + type +
                                "\r\nContent-Range: " + RangeText(*span, body.size) + "\r\n\r\n"));
        // The length counts both inclusive ends, so 900-999 gives 100.
        segments.push_back(Bytes(span->first, span->last - span->first + 1));
        segments.push_back(Text(std::string("\r\n--") + kBoundary + "--\r\n"));
    } else {
        head += "Content-Range: " + RangeText(*span, body.size) + "\r\n";
        if (whole) {
            segments.push_back(Bytes(0, body.size));
        } else {
            // Extra bytes past the resource's end go out as filler: span 900-999 of 1000 with
            // extra=50 sends 150 bytes.
            segments.push_back(
                Bytes(span->first, span->last - span->first + 1 + extra.value_or(0)));
        }
    }
    if (!contentType.empty() && !FlagParam(request, "notype"))
        head += "Content-Type: " + contentType + "\r\n";
    if (closed) {
        head += "Connection: close\r\n";
    } else {
        std::uint64_t length = 0;
        // Includes the multipart text segments, not only the resource bytes.
        for (const Segment& segment : segments) length += segment.length;
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    head += "\r\n";

    const int socket = ConnectionSocket(context.port, request.remote_port);
    // True is still returned here, so the request counts as handled.
    if (socket < 0) return true;
    if (SendAll(socket, head.data(), head.size())) {
        // Without reset there is no cut; the result is not checked because the socket is shut
        // either way.
        SendBody(socket, body, segments, reset.value_or(UINT64_MAX));
    }
    // httplib's own reply, which follows, finds the connection closed.
    shutdown(socket, SHUT_RDWR);
    return true;
}

}  // namespace demosite
