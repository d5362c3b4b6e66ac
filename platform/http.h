#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The HTTP service the engine and Terralook need: a session with a user agent, addresses
// opened once their response headers are in, bodies read in pieces the caller chooses.
// POSIX: libcurl (multi interface, pull-style reads). Windows: WinINet.
// Redirects are followed; only http and https addresses are opened, also as redirect targets;
// no compression is offered, and a body that a server compresses unasked is handed out decoded
// (its Content-Encoding header tells; its Content-Length counts the compressed bytes) unless the
// caller asks for it as sent;
// proxies come from the environment (POSIX) or the system settings (Windows).
// A session and its requests are used by one thread at a time; separate sessions may run on
// separate threads. Requests of one session reuse its kept-alive connections.
namespace platform {

struct HttpTimeouts {
    std::chrono::milliseconds connect{60'000};  // no connection after this: failure
    std::chrono::milliseconds stall{60'000};    // no byte for this long: failure
    // The whole response head within this of the request, however steadily its lines trickle.
    std::chrono::milliseconds head{60'000};
    // The whole of a short reply (update check, country lookup) within this of the request.
    std::chrono::milliseconds shortReply{30'000};
    // The whole of a watch page within this of the request: a page that trickles in holds its
    // job no longer. Generous for the largest page the grabber takes on a slow link.
    std::chrono::milliseconds page{300'000};
};
// Process-wide; tests shorten them.
void SetHttpTimeouts(HttpTimeouts timeouts);
HttpTimeouts GetHttpTimeouts();

// True for an http or https address, the scheme in any case: the only kind opened.
bool IsWebAddress(std::string_view address);

struct HttpOpenOptions {
    // Never answered from a cache nor stored in one. libcurl: "Pragma: no-cache" and
    // "Cache-Control: no-cache"; WinINet: its reload, no-cache-write and pragma flags.
    bool noCache = false;
    // Head and body within this of the request; past it the transfer fails. Zero: no such limit.
    std::chrono::milliseconds overall{0};
    // The user's Stop: once it holds a value other than 0, every wait of the transfer (connect,
    // head, body) ends within a fraction of a second. Must outlive the request.
    const std::atomic<std::int32_t>* stop = nullptr;
    // Greater than 0: ask only for the body from this byte on ("Range: bytes=N-"). A server may
    // still answer with the whole body; the caller checks the status and Content-Range.
    std::uint64_t rangeFrom = 0;
    // With rangeFrom: the Last-Modified the earlier bytes came with, sent as If-Range, so that a
    // changed resource comes whole instead of as a piece of something else.
    std::string ifRange = {};
    // Hands out the body as it was sent, a Content-Encoding not undone: the caller decodes it and
    // can tell a compressed body cut short from a whole one, which a transport that decodes by
    // itself cannot when only the connection's end ends the body.
    bool keepContentCoding = false;
    // Greater than 0: the body, counted as decoded bytes as they arrive, may be this long; one
    // byte more ends the transfer (BodyLimitPassed). Such a body is never held back inside the
    // transfer library, so a small compressed answer that decodes to gigabytes costs no more
    // memory than the limit.
    std::uint64_t bodyLimit = 0;
};

// Why a transfer failed, for a caller that decides whether trying again can help.
enum class HttpFailure {
    None,      // no failure (or the user's Stop)
    Connect,   // the host's name was not found, or no connection could be made
    Broken,    // the connection was reset or closed before the body was complete
    TimedOut,  // nothing arrived for the stall limit, or the head took too long
    Other,     // anything else: a bad address, a refused protocol, a local problem
};

class HttpRequest {
public:
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Reads up to size bytes of the body: the count, 0 at its end or once stopped, -1 on
    // failure (ErrorText).
    std::ptrdiff_t Read(void* buffer, std::size_t size);
    // Takes a piece of the body where the transport holds it; false refuses it, which ends the
    // transfer.
    using BodySink = std::function<bool(const char* data, std::size_t size)>;
    // Hands the body's next bytes to sink, as they arrive and in as many pieces as arrive
    // together, without copying them first (libcurl: from its receive buffer): the count handed
    // over, 0 at the body's end or once stopped, -1 on failure (ErrorText) or once sink refused
    // a piece. Bytes that arrived before (with the head, or unread by Read) come first.
    std::ptrdiff_t Receive(const BodySink& sink);
    // The value of a response header of the final response, nullopt when it is missing.
    std::optional<std::string> Header(std::string_view name) const;
    std::uint32_t StatusCode() const;
    const std::string& ErrorText() const;
    HttpFailure Failure() const;  // of the failed Read
    // True once the overall limit of HttpOpenOptions has ended the transfer.
    bool OverallLimitPassed() const;
    // True once the body limit of HttpOpenOptions has ended the transfer.
    bool BodyLimitPassed() const;

    struct Impl;
    explicit HttpRequest(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

class HttpSession {
public:
    // Never fails on POSIX; IsOpen tells.
    explicit HttpSession(std::string userAgent);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    bool IsOpen() const;
    // Returns once the response headers are in. On failure: nullptr and errorText set
    // (the transfer library's text, at most 254 characters). Stopped first: nullptr and
    // errorText empty.
    std::unique_ptr<HttpRequest> Open(const std::string& url, std::string& errorText,
                                      const HttpOpenOptions& options = {});
    // Why the latest Open of this session returned nullptr (None after a Stop or a success).
    HttpFailure LastFailure() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
