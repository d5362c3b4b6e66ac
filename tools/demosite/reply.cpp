#include "tools/demosite/reply.h"

#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tools/demosite/connections.h"
#include "tools/demosite/lying_reply.h"

namespace demosite {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSlice = 256 * 1024;

// The same address without its redirect parameter; every other part stays byte for byte.
std::string WithoutRedirect(const std::string& target) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return target;
    std::string query;
    std::size_t start = question + 1;
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (!part.empty() && part != "redirect" && !part.starts_with("redirect=")) {
            if (!query.empty()) query += '&';
            query += part;
        }
        start = end + 1;
    }
    return target.substr(0, question) + (query.empty() ? "" : "?" + query);
}

// Pacing and faults of one reply; shared by the calls of its content provider.
struct Transfer {
    Body body;
    std::optional<std::uint64_t> reset, abort, stall, rate, trickle;
    std::uint64_t sent = 0;
    Clock::time_point start = Clock::now();
    const std::atomic<bool>* stopping = nullptr;
    int port = 0;
    int remotePort = 0;
    std::vector<char> buffer;

    bool Sleep(std::chrono::milliseconds duration) const {
        const auto until = Clock::now() + duration;
        while (Clock::now() < until) {
            if (stopping->load()) return false;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(20), until - Clock::now()));
        }
        return !stopping->load();
    }

    void WaitForClientToLeave() const {
        const int socket = ConnectionSocket(port, remotePort);
        while (!stopping->load() && (socket < 0 || !PeerGone(socket)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Ends the connection with a reset (RST) instead of an orderly close: connecting a TCP socket
    // to no address drops the connection as an abort does.
    void Abort() const {
        const int socket = ConnectionSocket(port, remotePort);
        if (socket < 0) return;
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(socket, &none, sizeof none);
    }

    // Sends the next piece from offset; false ends the connection.
    bool SendFrom(std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
        std::uint64_t piece = std::min<std::uint64_t>(length, kSlice);
        if (reset) {
            if (sent >= *reset) return false;
            piece = std::min(piece, *reset - sent);
        }
        if (abort) {
            if (sent >= *abort) {
                // The client is waiting for more by then, as when a link breaks mid-body.
                if (Sleep(std::chrono::milliseconds(200))) Abort();
                return false;
            }
            piece = std::min(piece, *abort - sent);
        }
        if (stall) {
            if (sent >= *stall) {
                WaitForClientToLeave();
                return false;
            }
            piece = std::min(piece, *stall - sent);
        }
        if (rate) {
            if (*rate == 0) {
                WaitForClientToLeave();
                return false;
            }
            piece = std::min<std::uint64_t>(piece, std::max<std::uint64_t>(1, *rate / 20));
            const auto due = start + std::chrono::microseconds((sent + piece) * 1'000'000 / *rate);
            const auto now = Clock::now();
            if (due > now && !Sleep(std::chrono::ceil<std::chrono::milliseconds>(due - now)))
                return false;
        }
        if (trickle) {
            piece = 1;
            if (!Sleep(std::chrono::milliseconds(*trickle))) return false;
        }
        if (stopping->load()) return false;
        buffer.resize(piece);
        body.read(offset, buffer.data(), piece);
        if (!sink.write(buffer.data(), piece)) return false;
        sent += piece;
        return true;
    }
};

// Answers on the connection's socket itself, as no complete reply ever goes out: with
// `interval`, a status line and then one header line per interval; without, nothing at all.
// Holds the connection until the client goes away or the site stops, then ends it, so that
// the site's own reply finds the connection closed.
void HoldHead(const httplib::Request& request, const ReplyContext& context,
              std::optional<std::uint64_t> interval) {
    const int socket = ConnectionSocket(context.port, request.remote_port);
    if (socket < 0) return;
    const auto send = [socket](const std::string& text) {
        return ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    };
    bool open = !interval || send("HTTP/1.1 200 OK\r\n");
    auto next = Clock::now();
    for (std::uint64_t line = 1; open && !context.stopping.load() && !PeerGone(socket);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!interval || Clock::now() < next) continue;
        open = send("X-Trickle-" + std::to_string(line) + ": " + std::to_string(line) + "\r\n");
        ++line;
        next += std::chrono::milliseconds(*interval);
    }
    shutdown(socket, SHUT_RDWR);
}

// partial=A-B: bytes A to B of the body, as a 206.
std::optional<httplib::Range> Piece(const httplib::Request& request) {
    const std::string text = request.get_param_value("partial");
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    long long first = 0, last = 0;
    const auto [firstEnd, firstError] = std::from_chars(text.data(), text.data() + dash, first);
    const auto [lastEnd, lastError] =
        std::from_chars(text.data() + dash + 1, text.data() + text.size(), last);
    if (firstError != std::errc() || lastError != std::errc() || firstEnd != text.data() + dash ||
        lastEnd != text.data() + text.size() || first > last)
        return std::nullopt;
    return httplib::Range{first, last};
}

}  // namespace

bool FlagParam(const httplib::Request& request, const char* name) {
    return request.has_param(name) && request.get_param_value(name) != "0";
}

std::optional<std::uint64_t> NumberParam(const httplib::Request& request, const char* name) {
    if (!request.has_param(name)) return std::nullopt;
    const std::string text = request.get_param_value(name);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void Reply(const httplib::Request& request, httplib::Response& response, Body body,
           const ReplyOptions& options, const ReplyContext& context) {
    if (FlagParam(request, "redirect") || request.has_param("redirect_to")) {
        const std::string location = request.has_param("redirect_to")
                                         ? request.get_param_value("redirect_to")
                                         : context.baseUrl + WithoutRedirect(request.target);
        response.status = 302;
        response.set_header("Location", location);
        response.set_content(
            "<html><body>Moved <a href=\"" + location + "\">here</a>.</body></html>\n",
            "text/html");
        return;
    }

    // An error page that claims success, as some servers send once a signed address has expired.
    if (const auto good = NumberParam(request, "html_after");
        good && context.requestNumber > *good) {
        const_cast<httplib::Request&>(request).ranges.clear();  // the page, whatever was asked for
        response.set_content("<html><body>This address has expired.</body></html>\n", "text/html");
        return;
    }

    // fail_first=K: the failures below strike only the first K requests of this address.
    const auto failFirst = NumberParam(request, "fail_first");
    const bool failing = !failFirst || context.requestNumber <= *failFirst;
    const auto failure = [&](const char* name) {
        return failing ? NumberParam(request, name) : std::nullopt;
    };

    // A connection that ends with no answer at all, as when a server resets it.
    if (failing && FlagParam(request, "drop")) {
        if (const int socket = ConnectionSocket(context.port, request.remote_port); socket >= 0)
            shutdown(socket, SHUT_RDWR);
        return;
    }
    if (failing && (FlagParam(request, "hang") || request.has_param("trickle_head"))) {
        HoldHead(request, context, NumberParam(request, "trickle_head"));
        return;
    }

    // change_after=K: from request K+1 on, another stream of the same length, with validators of
    // its own.
    const auto changeAfter = NumberParam(request, "change_after");
    const bool changed = changeAfter && context.requestNumber > *changeAfter;
    if (changed) body = ChangedBody(body);
    std::string lastModified =
        request.has_param("lastmod") ? request.get_param_value("lastmod") : kLastModified;
    if (changed) lastModified = kChangedLastModified;
    const bool withLastModified = options.lastModified && !FlagParam(request, "nolastmod");
    std::string etag = request.get_param_value("etag");
    if (changed && !etag.empty())
        etag.insert(etag.ends_with('"') ? etag.size() - 1 : etag.size(), "-2");
    // If-Range holds a date or a strong entity tag; a weak one never matches (RFC 9110 13.1.5).
    const std::string ifRange = request.get_header_value("If-Range");
    const bool validatorMatches = (withLastModified && ifRange == lastModified) ||
                                  (!etag.empty() && ifRange.starts_with('"') && ifRange == etag);
    // A server that ignores Range, or a resource that changed since the client's validator
    // (If-Range), answers with the whole body. httplib applies the parsed ranges to every reply,
    // so they go; the request is the server's own object, handed to the handler as const.
    const bool rangeKept =
        !FlagParam(request, "norange") && (!request.has_header("If-Range") || validatorMatches);
    if (!rangeKept) const_cast<httplib::Request&>(request).ranges.clear();
    // A piece of the server's choosing, asked for or not.
    if (const auto piece = Piece(request); piece && failing)
        const_cast<httplib::Request&>(request).ranges = {*piece};

    response.status = options.status;
    if (options.status == 200 && !request.ranges.empty()) response.status = 206;
    if (const auto status = failure("status")) response.status = static_cast<int>(*status);
    if (const auto seconds = failure("retry_after"))
        response.set_header("Retry-After", std::to_string(*seconds));
    std::string type =
        request.has_param("type") ? request.get_param_value("type") : options.contentType;
    const bool withType = !FlagParam(request, "notype");
    const bool withLength = !FlagParam(request, "nolength");
    if (withLastModified) response.set_header("Last-Modified", lastModified);
    if (!etag.empty()) response.set_header("ETag", etag);
    if (FlagParam(request, "empty")) body = TextBody("");

    // Compressed although the client never asked for it; a range is then cut from the compressed
    // bytes.
    if (const std::string coding = request.get_param_value("encoding");
        coding == "gzip" || coding == "deflate" || coding == "br") {
        body = EncodedBody(body, coding);
        response.set_header("Content-Encoding", coding);
    }

    if (SendLyingReply(request, response, withType ? type : std::string(), body, failure("reset"),
                       context))
        return;

    auto transfer = std::make_shared<Transfer>();
    transfer->body = std::move(body);
    transfer->reset = failure("reset");
    transfer->abort = failure("abort");
    transfer->stall = failure("stall");
    transfer->rate = NumberParam(request, "rate");
    transfer->trickle = NumberParam(request, "trickle");
    transfer->stopping = &context.stopping;
    transfer->port = context.port;
    transfer->remotePort = request.remote_port;
    const std::uint64_t size = transfer->body.size;

    if (!withLength) {
        response.set_chunked_content_provider(
            type, [transfer, size](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                return transfer->SendFrom(offset, size - offset, sink);
            });
    } else if (size == 0) {
        response.set_content("", type);
    } else {
        response.set_content_provider(
            static_cast<std::size_t>(size), type,
            [transfer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return transfer->SendFrom(offset, length, sink);
            });
    }
    if (!withType) response.headers.erase("Content-Type");
}

}  // namespace demosite
