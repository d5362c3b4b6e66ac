#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "tools/demosite/body.h"
#include "tools/demosite/catalogue.h"
#include "tools/demosite/connections.h"
#include "tools/demosite/demosite.h"
#include "tools/demosite/reply.h"
#include "tools/demosite/watch_page.h"

namespace demosite {

// State shared by the test thread, the listener thread and one thread per connection; the atomics
// are read without taking the mutex.
struct Server::Impl {
    explicit Impl(std::string media)
        : mediaDirectory(std::move(media)), catalogue(BuiltInCatalogue()) {}

    std::string mediaDirectory;
    httplib::Server http;
    std::thread listener;
    // Set by Start and never cleared, so a Server listens at most once, even after Stop.
    bool started = false;
    // Set by the listener thread once listen_after_bind returns; Start and Stop both poll it.
    std::atomic<bool> listenerDone{false};
    std::atomic<bool> stopping{false};
    // Zero until Start binds; Base and the socket search in Stop read it.
    std::atomic<int> port{0};
    // Raised by the callback given to each ConnectionThreads queue; ClearRecord sets it back to
    // zero.
    std::atomic<int> connections{0};

    mutable std::mutex mutex;  // guards everything below
    std::vector<Video> catalogue;
    std::optional<std::string> updateReply;
    // Never empty: SetCountryReplies turns an empty list into one empty reply, so the clamped
    // index in /country always has an element.
    std::vector<std::string> countryReplies{"us"};
    std::size_t countryIndex = 0;
    std::vector<RecordedRequest> requests;
    // Media files cached by name after their first read and handed out by shared pointer, so
    // concurrent replies share one buffer.
    std::map<std::string, std::shared_ptr<const std::string>> samples;
    std::map<std::string, std::uint64_t> timesServed;       // by request target, for expire=N
    std::map<std::string, std::uint64_t> requestsOfTarget;  // for fail_first=K

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port.load()); }
    // Counts the request in: every reply is built with its context once.
    ReplyContext Context(const httplib::Request& request) {
        // The target includes the query, so "/bytes?size=1" and "/bytes?size=2" count apart; the
        // first request of a target gets 1, and ClearRecord restarts every count.
        std::uint64_t number = 0;
        {
            std::lock_guard lock(mutex);
            number = ++requestsOfTarget[request.target];
        }
        return ReplyContext{stopping, port.load(), Base(), number};
    }

    // Added videos are searched first, so one whose id NumberedVideo would also answer replaces
    // it; the match is returned as a copy taken under the lock.
    std::optional<Video> FindVideo(const std::string& id) const {
        std::lock_guard lock(mutex);
        for (const Video& video : catalogue)
            if (video.id == id) return video;
        return NumberedVideo(id);
    }

    // The file is read with the mutex held, so other handlers that lock wait for a first load; a
    // file that cannot be opened is not cached, and a later call tries again.
    std::shared_ptr<const std::string> Sample(const std::string& name) {
        std::lock_guard lock(mutex);
        if (auto found = samples.find(name); found != samples.end()) return found->second;
        std::ifstream file(mediaDirectory + "/" + name, std::ios::binary);
        if (!file) return nullptr;
        std::ostringstream bytes;
        bytes << file.rdbuf();
        auto loaded = std::make_shared<const std::string>(bytes.str());
        samples[name] = loaded;
        return loaded;
    }

    void Register();
    void Root(const httplib::Request& request, httplib::Response& response);
    void Watch(const httplib::Request& request, httplib::Response& response);
    void Media(const httplib::Request& request, httplib::Response& response);
    bool Expired(const httplib::Request& request);
};

namespace {

// Turns pairs of hex digits into bytes, e.g. "41" into "A"; an odd length or any pair that is not
// two hex digits gives nullopt.
std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // The end check rejects a pair such as "4g", where from_chars parses only the first digit
        // and reports no error.
        if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Escapes the four characters that matter in element text and double-quoted attributes; single
// quotes pass through unchanged.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Answers directly rather than through Reply, so none of the request's fault parameters apply to
// this error.
void BadRequest(httplib::Response& response, const std::string& why) {
    response.status = 400;
    response.set_content(why + "\n", "text/plain");
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A request target as RFC 3986 allows it: path and query of unreserved and sub-delims
// characters, ":", "@", "/", "?" and whole %XX escapes, nothing else.
bool IsUriTarget(const std::string& target) {
    static const std::string others = "-._~!$&'()*+,;=:@/?";
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = target[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            others.find(c) != std::string::npos)
            continue;
        // A '%' must be followed by two hex digits inside the string, so "%4" at the end or "%zz"
        // fails, as does any byte not listed, such as a space or '#'.
        if (c != '%' || i + 2 >= target.size() || !IsHexDigit(target[i + 1]) ||
            !IsHexDigit(target[i + 2]))
            return false;
        // Step past the two digits of the escape; the loop's ++i moves on to the next character.
        i += 2;
    }
    return true;
}

}  // namespace

// Lists only the catalogue, so ids answered by NumberedVideo do not appear; an empty title falls
// back to the id.
void Server::Impl::Root(const httplib::Request& request, httplib::Response& response) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Local video site</title>\n</head>\n<body>\n<h1>Local video site</h1>\n<ul>\n";
    {
        std::lock_guard lock(mutex);
        for (const Video& video : catalogue) {
            const std::string label = video.title.empty() ? video.id : video.title;
            // The id is percent-encoded inside the link and HTML-escaped in the text, so an id
            // such as "a&b" gives a working link and readable text.
            page += "<li><a href=\"/watch?v=" + PercentEncode(video.id) + "\">" +
                    EscapeHtml(video.id) + "</a> " + EscapeHtml(label) + "</li>\n";
        }
    }
    page += "</ul>\n</body>\n</html>\n";
    // Context is taken after the page is built, and only this call counts the request toward
    // fail_first.
    Reply(request, response, TextBody(std::move(page)), {200, "text/html; charset=utf-8", false},
          Context(request));
}

void Server::Impl::Watch(const httplib::Request& request, httplib::Response& response) {
    const std::optional<Video> video = FindVideo(request.get_param_value("v"));
    if (!video) {
        Reply(request, response, TextBody("<html><body>This video is unavailable.</body></html>\n"),
              {404, "text/html; charset=utf-8", false}, Context(request));
        return;
    }
    // media=QUERY: the fault parameters of QUERY on every media address of this page, so that a
    // program run against the site (not a test, which adds videos) can meet any of them.
    Video shown = *video;
    if (const std::string media = request.get_param_value("media"); !media.empty())
        shown.mediaQuery += (shown.mediaQuery.empty() ? "" : "&") + media;
    Reply(request, response, TextBody(RenderWatchPage(shown, Base())),
          {200, "text/html; charset=utf-8", false}, Context(request));
}

// An address that works N times and then answers 403 with an HTML page, like a signed media
// address past its time: the header query succeeds and the download gets the error page.
bool Server::Impl::Expired(const httplib::Request& request) {
    // With expire=1 the first request counts 1, which is not above 1 and passes; the second counts
    // 2 and gets 403. Without a whole-number expire nothing is counted.
    const auto uses = NumberParam(request, "expire");
    if (!uses) return false;
    std::lock_guard lock(mutex);
    // Counted by full target and never reset by ClearRecord, so an address that has expired stays
    // expired.
    return ++timesServed[request.target] > *uses;
}

void Server::Impl::Media(const httplib::Request& request, httplib::Response& response) {
    // Checked before the format code is read, so even an unknown itag answers 403 once it is past
    // its uses.
    if (Expired(request)) {
        Reply(request, response, TextBody("<html>Forbidden</html>"), {403, "text/html", false},
              Context(request));
        return;
    }
    // The program carries every other field of the map entry along (signature, quality, ...),
    // so only id and itag are read here.
    const std::string code = request.get_param_value("itag");
    int itag = -1;
    // The whole itag must parse as a decimal number; "22x" or a missing itag leaves file empty, as
    // does a code SampleFileName does not map, and both answer 404.
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), itag);
    const std::string file =
        (error == std::errc() && end == code.data() + code.size()) ? SampleFileName(itag) : "";
    if (file.empty()) {
        Reply(request, response, TextBody("unknown format\n"), {404, "text/plain", false},
              Context(request));
        return;
    }
    auto sample = Sample(file);
    if (!sample) {
        // Sent directly and naming the path it tried, so a wrong media directory shows up in the
        // test output.
        response.status = 500;
        response.set_content("sample media missing: " + mediaDirectory + "/" + file + "\n",
                             "text/plain");
        return;
    }
    // Media is the one handler here, besides /bytes, that asks for Last-Modified.
    Reply(request, response, SharedBody(sample), {200, SampleContentType(itag), true},
          Context(request));
}

// Routing order: the pre-routing handler records every request, including unknown paths and those
// refused by strict, then the route runs, then the post-routing handler.
void Server::Impl::Register() {
    http.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            RecordedRequest record{request.method, request.target, {}};
            // httplib adds these connection entries to the request headers; leaving them out keeps
            // only what the client sent.
            for (const auto& [name, value] : request.headers)
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                    name != "LOCAL_PORT")
                    record.headers.emplace_back(name, value);
            {
                std::lock_guard lock(mutex);
                requests.push_back(std::move(record));
            }
            // Only a request whose query has a strict parameter is checked; returning Handled
            // skips routing, so no route handler runs.
            if (request.has_param("strict") && !IsUriTarget(request.target)) {
                BadRequest(response, "the request target is no URI");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // httplib puts in "text/plain" when a reply has no Content-Type; this runs after that.
    http.set_post_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        // notype=0 keeps the header; any other value, even an empty one, removes it.
        if (request.has_param("notype") && request.get_param_value("notype") != "0")
            response.headers.erase("Content-Type");
    });
    http.Get("/", [this](const auto& request, auto& response) { Root(request, response); });
    http.Get("/watch", [this](const auto& request, auto& response) { Watch(request, response); });
    http.Get("/videoplayback",
             [this](const auto& request, auto& response) { Media(request, response); });
    http.Get("/bytes", [this](const httplib::Request& request, httplib::Response& response) {
        // The size decides how many bytes SyntheticBody produces; a missing or non-numeric size is
        // refused before any counting.
        const auto size = NumberParam(request, "size");
        if (!size) return BadRequest(response, "size=N is required");
        Reply(request, response, SyntheticBody(*size), {200, "application/octet-stream", true},
              Context(request));
    });
    http.Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
        const auto size = NumberParam(request, "size");
        if (!size) return BadRequest(response, "size=N is required");
        std::string head = RenderWatchPage(*FindVideo("demo"), Base());
        // Keeps everything before the demo page's last "</body>" as the head that PaddedPageBody
        // pads.
        head.erase(head.rfind("</body>"));
        // Pages in other encodings than UTF-8: Latin-1 that says so, and bytes that are neither.
        const std::string fill = request.get_param_value("fill");
        char padding = 'x';
        if (fill == "latin1") {
            // A Latin-1 byte that is not valid UTF-8 when it stands alone.
            padding = '\xE9';
            // 15 is the length of charset="utf-8", so only that attribute is replaced in the meta
            // tag.
            head.replace(head.find("charset=\"utf-8\""), 15, "charset=\"iso-8859-1\"");
        } else if (fill == "invalid") {
            // 0xFF never occurs in UTF-8, and the page still declares UTF-8.
            padding = '\xFF';
        }
        Reply(request, response, PaddedPageBody(std::move(head), *size, padding),
              {200, fill == "latin1" ? "text/html; charset=iso-8859-1" : "text/html; charset=utf-8",
               false},
              Context(request));
    });
    http.Get("/raw", [this](const httplib::Request& request, httplib::Response& response) {
        // httplib has already percent-decoded the query value, so hex=... holds the digits
        // themselves.
        const auto bytes = FromHex(request.get_param_value("hex"));
        if (!bytes) return BadRequest(response, "hex=... must be pairs of hexadecimal digits");
        Reply(request, response, TextBody(*bytes), {200, "text/html", false}, Context(request));
    });
    http.Get("/php/update.php",
             [this](const httplib::Request& request, httplib::Response& response) {
                 std::string body;
                 {
                     std::lock_guard lock(mutex);
                     // Without a reply set by the test, the default points the update check back
                     // at this site's base address.
                     body = updateReply ? *updateReply : "6|2|" + Base() + "/";
                 }
                 Reply(request, response, TextBody(std::move(body)), {200, "text/plain", false},
                       Context(request));
             });
    http.Get("/country", [this](const httplib::Request& request, httplib::Response& response) {
        std::string body;
        {
            std::lock_guard lock(mutex);
            // Replies go out in order and the last one repeats: with {"us", "de"} the requests get
            // us, de, de, and so on.
            body = countryReplies[std::min(countryIndex, countryReplies.size() - 1)];
            ++countryIndex;
        }
        Reply(request, response, TextBody(std::move(body)), {200, "text/plain", false},
              Context(request));
    });
}

#ifndef MELODRIFT_DEMOSITE_MEDIA_DIR
// A relative directory, so Sample resolves it against the process's working directory.
#define MELODRIFT_DEMOSITE_MEDIA_DIR "share/demosite"
#endif

namespace {

// httplib's stop() closes the listening socket while its accept loop may be about to call
// accept() on that descriptor number. Were another site of this process to get the same number
// for its own listening socket in between, the old loop would block on it for ever. No site
// creates a listening socket while another one is closing its own.
std::mutex g_listeningSockets;

}  // namespace

Server::Server() : Server(MELODRIFT_DEMOSITE_MEDIA_DIR) {}

Server::Server(std::string mediaDirectory)
    : impl_(std::make_unique<Impl>(std::move(mediaDirectory))) {}

// Stopping first joins the listener thread, which uses impl by reference, before Impl is
// destroyed.
Server::~Server() {
    Stop();
}

bool Server::Start(int port) {
    Impl& impl = *impl_;
    // started is never cleared, so a second Start, even after Stop, returns false.
    if (impl.started) return false;  // httplib's server cannot listen a second time
    impl.started = true;
    impl.stopping = false;
    impl.listenerDone = false;
    // Each connection's threads come from ConnectionThreads, whose callback counts into
    // connections for ConnectionCount.
    impl.http.new_task_queue = [&impl] {
        return new ConnectionThreads([&impl] { ++impl.connections; });
    };
    // Five-second read, write and keep-alive limits bound how long an idle client can hold a
    // thread.
    impl.http.set_read_timeout(5, 0);
    impl.http.set_write_timeout(5, 0);
    impl.http.set_keep_alive_timeout(5);
    impl.http.set_keep_alive_max_count(1000);
    // httplib's default also sets SO_REUSEPORT, which would let a second site share a taken port.
    impl.http.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl.Register();
    // Held only around binding; Stop holds the same mutex across stop().
    std::unique_lock listening(g_listeningSockets);
    int bound = port;
    // Port 0 asks for any free port, and bind_to_any_port returns it or a non-positive value on
    // failure; bind_to_port returns only success, so failure becomes -1.
    if (port == 0)
        bound = impl.http.bind_to_any_port("127.0.0.1");
    else if (!impl.http.bind_to_port("127.0.0.1", port))
        bound = -1;
    listening.unlock();
    // On failure started stays true, so this Server cannot try again.
    if (bound <= 0) return false;
    impl.port = bound;
    impl.listener = std::thread([&impl] {
        impl.http.listen_after_bind();
        // Set even when listen_after_bind returns at once, so the wait below ends either way.
        impl.listenerDone = true;
    });
    // httplib ignores a stop() that comes before its accept loop runs.
    while (!impl.http.is_running() && !impl.listenerDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::Stop() {
    Impl& impl = *impl_;
    // Only a joinable listener is stopped; after join it is no longer joinable, so a second Stop
    // and the destructor return at once.
    if (!impl.listener.joinable()) return;
    // Set before anything else, so replies that stall or pace through their ReplyContext see it
    // and end.
    impl.stopping = true;
    const std::lock_guard listening(g_listeningSockets);
    impl.http.stop();
    // Kept-alive and stalled connections would otherwise hold their threads for the timeouts.
    while (!impl.listenerDone) {
        // Shutting a socket down wakes its thread from a blocked read or write; the sweep repeats
        // every 10 ms because connections accepted meanwhile appear in later sweeps.
        for (int socket : ConnectionSockets(impl.port)) shutdown(socket, SHUT_RDWR);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    impl.listener.join();
}

int Server::Port() const {
    return impl_->port;
}

std::string Server::BaseUrl() const {
    return impl_->Base();
}

std::string Server::WatchUrl(const std::string& id) const {
    return BaseUrl() + "/watch?v=" + PercentEncode(id);
}

// An id not found still gets an address, built from a Video holding only that id.
std::string Server::MediaUrl(const std::string& id, int formatCode) const {
    Video video;
    video.id = id;
    if (auto found = impl_->FindVideo(id)) video = *found;
    return MediaAddress(BaseUrl(), video, formatCode);
}

// A video with a known id replaces the entry in place, keeping its position on the index page; a
// new id is appended.
void Server::AddVideo(Video video) {
    std::lock_guard lock(impl_->mutex);
    for (Video& existing : impl_->catalogue) {
        if (existing.id == video.id) {
            existing = std::move(video);
            return;
        }
    }
    impl_->catalogue.push_back(std::move(video));
}

const std::vector<Video>& Server::Catalogue() const {
    return impl_->catalogue;
}

void Server::SetUpdateReply(std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->updateReply = std::move(body);
}

void Server::SetCountryReply(std::string body) {
    SetCountryReplies({std::move(body)});
}

// An empty list becomes one empty reply, and the order starts again from its first entry.
void Server::SetCountryReplies(std::vector<std::string> bodies) {
    if (bodies.empty()) bodies.emplace_back();
    std::lock_guard lock(impl_->mutex);
    impl_->countryReplies = std::move(bodies);
    impl_->countryIndex = 0;
}

int Server::ConnectionCount() const {
    return impl_->connections;
}

// Returns a copy taken under the lock, so the caller may read it while requests keep arriving.
std::vector<RecordedRequest> Server::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Clears the log, the per-target numbers and the connection count; timesServed, the sample cache
// and the country order are kept, so expired addresses stay expired.
void Server::ClearRecord() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->requestsOfTarget.clear();
    impl_->connections = 0;
}

}  // namespace demosite
