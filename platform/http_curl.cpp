// HTTP over libcurl's multi interface. Each request drives its own multi handle from the
// reading thread: Read runs the transfer only while the caller's buffer is empty, and the write
// callback pauses the transfer once enough body waits unread, so memory stays bounded however
// slowly the caller reads. Receive hands the body to its caller from libcurl's own buffer
// instead, with nothing kept in between. A compressed body with a limit is never paused: libcurl
// keeps whatever its decoder makes of the bytes in hand while a transfer is paused (up to 64 MiB,
// then it fails with "Out of memory"), so a small compression bomb would cost that much; such a
// body is counted as it arrives instead, and ended the moment it passes the limit. Connections,
// DNS answers and TLS sessions live in a share handle owned by the session, so consecutive
// requests on one session reuse a kept-alive connection.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/request_address.h"

namespace platform {
namespace {

constexpr std::size_t kMaxErrorText = 254;
// Body bytes allowed to wait unread before the transfer pauses.
constexpr std::size_t kPauseThreshold = 1 << 20;
// Room for unread body kept once it has been read; more is handed back, as a compressed body
// that is never paused may have needed up to its limit.
constexpr std::size_t kKeptBodyRoom = 2 * kPauseThreshold;
// libcurl's receive buffer, which Receive hands on as it is: larger than its default so a fast
// transfer needs fewer system calls, small enough that thirty transfers at once cost little.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 20;
// The longest single wait for the network; a transfer that can be stopped waits in shorter
// slices, so a Stop is seen well within a quarter of a second whatever the network does.
constexpr std::chrono::milliseconds kLongestWait{1000};
constexpr std::chrono::milliseconds kStopCheckInterval{50};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string CutErrorText(std::string text) {
    if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
    return text;
}

// What went wrong, in the user's words: the transfer library's own texts speak of sockets,
// ports and protocols, and they are what a status line or a box would show.
std::string PlainFailureText(CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "The server's name was not found; check the address and the network";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "The proxy server's name was not found";
        case CURLE_COULDNT_CONNECT:
            return "The server could not be reached; it may be down";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return "The connection to the server broke off";
        case CURLE_PARTIAL_FILE:
            return "The connection closed before the whole answer arrived";
        case CURLE_GOT_NOTHING:
            return "The server closed the connection without answering";
        case CURLE_OPERATION_TIMEDOUT:
            return "The server timed out";
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "This is not a web address the program can open";
        case CURLE_TOO_MANY_REDIRECTS:
            return "The server sent the request on too many times";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return "No secure connection to the server could be made";
        case CURLE_OUT_OF_MEMORY:
            return "The computer ran out of memory";
        default:
            return "The transfer failed (error " + std::to_string(static_cast<int>(result)) + ")";
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// What the requests of one session share. Requests hold it too, so a request that outlives its
// session still has a valid share handle.
class SharedCache {
public:
    SharedCache() {
        InitCurlOnce();
        share_ = curl_share_init();
        if (!share_) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~SharedCache() {
        if (share_) curl_share_cleanup(share_);
    }
    SharedCache(const SharedCache&) = delete;
    SharedCache& operator=(const SharedCache&) = delete;

    CURLSH* Handle() const { return share_; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<SharedCache*>(user)->locks_[Index(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<SharedCache*>(user)->locks_[Index(data)].unlock();
    }
    static std::size_t Index(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return index < CURL_LOCK_DATA_LAST ? index : 0;
    }

    CURLSH* share_ = nullptr;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
};

}  // namespace

struct HttpRequest::Impl {
    std::shared_ptr<SharedCache> cache;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    std::string range;  // libcurl keeps a pointer to it

    using Clock = std::chrono::steady_clock;
    Clock::time_point requested;  // when the request was made
    Clock::duration stallLimit{};
    Clock::time_point headDeadline;  // the whole head by then
    Clock::time_point overallDeadline = Clock::time_point::max();
    Clock::time_point lastArrival;
    std::uint64_t received = 0;  // body bytes so far, decoded
    std::uint64_t bodyLimit = 0;
    bool bodyLimitPassed = false;
    bool keepContentCoding = false;
    const std::atomic<std::int32_t>* stop = nullptr;
    bool stopped = false;
    bool overallLimitPassed = false;

    std::vector<char> body;  // received, not yet read; the unread part starts at readPos
    std::size_t readPos = 0;
    // While Receive runs, the body goes straight from libcurl's buffer to this.
    const HttpRequest::BodySink* sink = nullptr;
    std::size_t handedOver = 0;  // by the running Receive
    bool refused = false;        // the sink refused a piece: the transfer is over
    bool paused = false;
    // Until the body is first asked for (Read or Receive), a piece of it waits at most: the rest
    // is held back, so a transfer opened and not yet read costs one piece of memory, not the
    // pause threshold's megabyte.
    bool bodyAsked = false;
    bool headersDone = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    std::string errorText;

    // Headers of the latest response; a redirect's headers are replaced by the next response's.
    std::vector<std::pair<std::string, std::string>> headers;
    bool blockHasLocation = false;

    ~Impl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(requestHeaders);
    }

    std::size_t Unread() const { return body.size() - readPos; }

    bool Start(const std::string& url, const std::string& userAgent,
               const HttpOpenOptions& options) {
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy || !cache->Handle()) return Fail("out of memory");

        const HttpTimeouts timeouts = GetHttpTimeouts();
        requested = Clock::now();
        stallLimit = timeouts.stall;
        headDeadline = requested + timeouts.head;
        if (options.overall.count() > 0) overallDeadline = requested + options.overall;
        stop = options.stop;
        bodyLimit = options.bodyLimit;
        keepContentCoding = options.keepContentCoding;

        curl_easy_setopt(easy, CURLOPT_URL, RequestAddress(url).c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(easy, CURLOPT_SHARE, cache->Handle());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Addresses come from downloaded pages: nothing but the web, also after a redirect.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // Decoding is on, so that bytes a server compresses unasked never pass for the body
        // itself; the header that would offer compression is left out below.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        if (options.keepContentCoding) curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(timeouts.connect.count()));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        requestHeaders = curl_slist_append(requestHeaders, "Accept-Encoding:");
        if (options.noCache) {
            requestHeaders = curl_slist_append(requestHeaders, "Pragma: no-cache");
            requestHeaders = curl_slist_append(requestHeaders, "Cache-Control: no-cache");
        }
        if (options.rangeFrom > 0) {
            range = std::to_string(options.rangeFrom) + "-";
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
            // A validator with a line break in it would add a header of the server's choosing.
            if (!options.ifRange.empty() &&
                options.ifRange.find_first_of("\r\n") == std::string::npos) {
                requestHeaders =
                    curl_slist_append(requestHeaders, ("If-Range: " + options.ifRange).c_str());
            }
        }
        if (requestHeaders) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) return Fail("out of memory");
        return true;
    }

    bool Fail(const char* text) {
        finished = true;
        result = CURLE_FAILED_INIT;
        errorText = text;
        return false;
    }

    // Runs the transfer until `ready` holds or the transfer ends. Every wait has an end: the
    // stall rule (no byte for the stall limit), the head limit until the headers are in, the
    // overall limit when one was asked for, and the user's Stop. libcurl's own low-speed check
    // averages over several seconds and would be late, and a trickle of header lines would pass
    // it, so the limits are kept here.
    template <class Ready>
    void Pump(Ready ready) {
        lastArrival = Clock::now();
        while (!finished && !ready()) {
            if (StopRequested()) {
                Stop();
                return;
            }
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi, &running);
            if (code != CURLM_OK) {
                Fail(curl_multi_strerror(code));
                return;
            }
            CollectResult();
            if (finished || ready()) return;
            const Clock::time_point now = Clock::now();
            if (now >= overallDeadline) {
                overallLimitPassed = true;
                FailTimedOut(now - requested);
                return;
            }
            if (!headersDone && now >= headDeadline) {
                FailTimedOut(now - requested);
                return;
            }
            if (now - lastArrival >= stallLimit) {
                FailTimedOut(now - lastArrival);
                return;
            }
            Clock::time_point wakeUp = std::min(lastArrival + stallLimit, overallDeadline);
            if (!headersDone) wakeUp = std::min(wakeUp, headDeadline);
            const auto longest = stop ? kStopCheckInterval : kLongestWait;
            const auto wait = std::min<std::chrono::milliseconds>(
                std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now), longest);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
    }

    HttpFailure FailureKind() const {
        if (stopped) return HttpFailure::None;
        switch (result) {
            case CURLE_OK:
                return HttpFailure::None;
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
                return HttpFailure::Connect;
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
                return HttpFailure::Broken;
            case CURLE_OPERATION_TIMEDOUT:
                return HttpFailure::TimedOut;
            default:
                return HttpFailure::Other;
        }
    }

    bool StopRequested() const { return stop && stop->load() != 0; }

    // Ends the transfer for the user's Stop: no failure, so no error text to show.
    void Stop() {
        finished = true;
        stopped = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        errorText.clear();
    }

    void FailTimedOut(Clock::duration waited) {
        char text[CURL_ERROR_SIZE];
        std::snprintf(text, sizeof text,
                      "The server timed out: nothing came for %lld milliseconds (%llu bytes "
                      "received)",
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                      static_cast<unsigned long long>(received));
        finished = true;
        result = CURLE_OPERATION_TIMEDOUT;
        errorText = CutErrorText(text);
    }

    // True when libcurl decodes the body: the answer names a Content-Encoding other than identity.
    bool Decoding() const {
        if (keepContentCoding) return false;
        for (const auto& [name, value] : headers) {
            if (EqualsIgnoringCase(name, "Content-Encoding"))
                return !EqualsIgnoringCase(Trim(value), "identity");
        }
        return false;
    }

    // Refuses the body's next bytes, which ends the transfer, and lets go of what waits unread:
    // none of it is wanted any more.
    std::size_t FailBodyLimit() {
        bodyLimitPassed = true;
        finished = true;
        result = CURLE_FILESIZE_EXCEEDED;
        errorText = "The body is longer than " + std::to_string(bodyLimit) + " bytes";
        std::vector<char>().swap(body);
        readPos = 0;
        return 0;
    }

    void CollectResult() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != easy) continue;
            // Its own text says why the write callback refused.
            if (bodyLimitPassed || refused) continue;
            finished = true;
            result = message->data.result;
            if (result != CURLE_OK) errorText = PlainFailureText(result);
        }
    }

    // Lets the transfer go on after a pause: libcurl hands the held-back data to OnBody at once.
    void Resume() {
        if (!paused || finished) return;
        paused = false;
        const CURLcode code = curl_easy_pause(easy, CURLPAUSE_CONT);
        if (code != CURLE_OK) {
            finished = true;
            result = code;
            errorText = PlainFailureText(code);
        }
    }

    std::ptrdiff_t Read(void* buffer, std::size_t size) {
        if (size == 0) return 0;
        bodyAsked = true;
        if (bodyLimitPassed || refused) return -1;
        if (Unread() == 0) {
            body.clear();
            if (body.capacity() > kKeptBodyRoom) std::vector<char>().swap(body);
            readPos = 0;
            Resume();
            Pump([this] { return Unread() > 0; });
            if (bodyLimitPassed) return -1;
        }
        if (Unread() > 0) {
            const std::size_t count = std::min(size, Unread());
            std::memcpy(buffer, body.data() + readPos, count);
            readPos += count;
            return static_cast<std::ptrdiff_t>(count);
        }
        return result == CURLE_OK || stopped ? 0 : -1;
    }

    std::ptrdiff_t Receive(const HttpRequest::BodySink& take) {
        bodyAsked = true;
        if (bodyLimitPassed || refused) return -1;
        if (Unread() > 0) {
            const std::size_t count = Unread();
            const bool taken = take(body.data() + readPos, count);
            // From here on the body goes past this buffer, so its room is given back.
            std::vector<char>().swap(body);
            readPos = 0;
            if (!taken) return Refuse();
            return static_cast<std::ptrdiff_t>(count);
        }
        sink = &take;
        handedOver = 0;
        Resume();
        Pump([this] { return handedOver > 0 || refused; });
        sink = nullptr;
        if (bodyLimitPassed || refused) return -1;
        if (handedOver > 0) return static_cast<std::ptrdiff_t>(handedOver);
        return result == CURLE_OK || stopped ? 0 : -1;
    }

    // Ends the transfer for a piece the receiver did not take.
    std::ptrdiff_t Refuse() {
        refused = true;
        finished = true;
        result = CURLE_WRITE_ERROR;
        errorText = "The body's receiver refused it";
        return -1;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t bytes = size * count;
        self->headersDone = true;
        if (self->bodyLimit > 0 && bytes > self->bodyLimit - self->received)
            return self->FailBodyLimit();
        if (self->sink) {
            if (!(*self->sink)(data, bytes)) {
                self->Refuse();
                return 0;
            }
            self->handedOver += bytes;
            self->received += bytes;
            self->lastArrival = Clock::now();
            return bytes;
        }
        const std::size_t threshold = self->bodyAsked ? kPauseThreshold : 1;
        if (self->Unread() >= threshold && !(self->bodyLimit > 0 && self->Decoding())) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->body.insert(self->body.end(), data, data + bytes);
        self->received += bytes;
        self->lastArrival = Clock::now();
        return size * count;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        self->lastArrival = Clock::now();
        const std::string_view line = Trim(std::string_view(data, size * count));
        if (line.starts_with("HTTP/")) {
            self->headers.clear();
            self->blockHasLocation = false;
        } else if (line.empty()) {
            self->EndOfHeaderBlock();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(Trim(line.substr(0, colon)));
            if (EqualsIgnoringCase(name, "Location")) self->blockHasLocation = true;
            self->headers.emplace_back(std::move(name), std::string(Trim(line.substr(colon + 1))));
        }
        return size * count;
    }

    // The headers are complete once a final response's block ends: not an interim 1xx answer
    // and not a redirect that libcurl is about to follow. Anything odd still ends the wait
    // when the body starts or the transfer ends.
    void EndOfHeaderBlock() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        const bool followed = code >= 300 && code < 400 && blockHasLocation;
        if (code >= 200 && !followed) headersDone = true;
    }
};

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpRequest::~HttpRequest() = default;

std::ptrdiff_t HttpRequest::Read(void* buffer, std::size_t size) {
    return impl_->Read(buffer, size);
}

std::ptrdiff_t HttpRequest::Receive(const BodySink& sink) {
    return impl_->Receive(sink);
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : impl_->headers) {
        if (EqualsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

std::uint32_t HttpRequest::StatusCode() const {
    long code = 0;
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<std::uint32_t>(code);
}

const std::string& HttpRequest::ErrorText() const {
    return impl_->errorText;
}

HttpFailure HttpRequest::Failure() const {
    return impl_->FailureKind();
}

bool HttpRequest::OverallLimitPassed() const {
    return impl_->overallLimitPassed;
}

bool HttpRequest::BodyLimitPassed() const {
    return impl_->bodyLimitPassed;
}

struct HttpSession::Impl {
    std::string userAgent;
    std::shared_ptr<SharedCache> cache = std::make_shared<SharedCache>();
    HttpFailure lastFailure = HttpFailure::None;
};

HttpSession::HttpSession(std::string userAgent) : impl_(std::make_unique<Impl>()) {
    impl_->userAgent = std::move(userAgent);
}

HttpSession::~HttpSession() = default;

bool HttpSession::IsOpen() const {
    return impl_->cache->Handle() != nullptr;
}

HttpFailure HttpSession::LastFailure() const {
    return impl_->lastFailure;
}

std::unique_ptr<HttpRequest> HttpSession::Open(const std::string& url, std::string& errorText,
                                               const HttpOpenOptions& options) {
    errorText.clear();
    auto request = std::make_unique<HttpRequest::Impl>();
    request->cache = impl_->cache;
    if (request->Start(url, impl_->userAgent, options)) {
        request->Pump([&request] { return request->headersDone; });
    }
    // A transfer that failed or was stopped before its headers were complete opened nothing.
    // One that fails later keeps what it received; Read hands that out before it reports the
    // failure.
    impl_->lastFailure = HttpFailure::None;
    if (request->result != CURLE_OK && !request->headersDone) {
        errorText = request->errorText;
        impl_->lastFailure = request->FailureKind();
        return nullptr;
    }
    return std::make_unique<HttpRequest>(std::move(request));
}

}  // namespace platform
