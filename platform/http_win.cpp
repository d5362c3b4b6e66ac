// HTTP over WinINet: a session handle per HttpSession, one InternetOpenUrlW handle per request.
// WinINet keeps its own connection cache, follows redirects and takes the system's proxy setting.
// The session runs in WinINet's asynchronous mode: a call that would wait for the network returns
// at once and WinINet reports its end through a callback, so every wait here is our own and sees
// the user's Stop, the stall rule and the limits. (A blocking read waits until its whole buffer is
// full, and not every WinINet honours its receive time-out.)
#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/request_address.h"
#include "platform/utf16.h"

namespace platform {
namespace {

constexpr std::size_t kMaxErrorText = 254;
// WinINet copies the body into the caller's memory: Receive reads into this much of its own.
constexpr std::size_t kReceivePiece = 256 * 1024;

// WinINet's own message table first, then the system's; empty when neither knows the code.
std::string ErrorTextFor(DWORD code) {
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  GetModuleHandleW(L"wininet.dll"), code, 0, text,
                                  static_cast<DWORD>(std::size(text)), nullptr);
    if (length == 0) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    }
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n')) view.remove_suffix(1);
    if (view.size() > kMaxErrorText) view = view.substr(0, kMaxErrorText);
    return WideToUtf8(view);
}

std::optional<std::string> QueryHeader(HINTERNET handle, std::string_view name) {
    std::wstring query = Utf8ToWide(name);
    std::vector<wchar_t> buffer(std::max<std::size_t>(query.size() + 1, 256));
    for (;;) {
        std::copy(query.begin(), query.end(), buffer.begin());
        buffer[query.size()] = L'\0';
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (HttpQueryInfoW(handle, HTTP_QUERY_CUSTOM, buffer.data(), &size, nullptr)) {
            return WideToUtf8(std::wstring_view(buffer.data(), size / sizeof(wchar_t)));
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
        buffer.resize(size / sizeof(wchar_t) + 1);
    }
}

using Clock = std::chrono::steady_clock;

std::string TimedOutText(Clock::duration waited, std::uint64_t received) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Operation timed out after %lld milliseconds with %llu bytes received",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                  static_cast<unsigned long long>(received));
    return text;
}

DWORD Milliseconds(Clock::duration duration) {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return static_cast<DWORD>(std::clamp<long long>(count, 1, 0x7FFFFFFF));
}

std::optional<std::uint64_t> ContentLength(HINTERNET handle) {
    const std::optional<std::string> text = QueryHeader(handle, "Content-Length");
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

HttpFailure FailureFor(DWORD code) {
    switch (code) {
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
        case ERROR_INTERNET_CANNOT_CONNECT:
            return HttpFailure::Connect;
        case ERROR_INTERNET_CONNECTION_RESET:
        case ERROR_INTERNET_CONNECTION_ABORTED:
        case WSAECONNRESET:  // Wine passes the socket's own error on
            return HttpFailure::Broken;
        case ERROR_INTERNET_TIMEOUT:
            return HttpFailure::TimedOut;
        default:
            return HttpFailure::Other;
    }
}

// How long a wait goes without looking at the user's Stop: well within a quarter second.
constexpr std::chrono::milliseconds kStopCheckInterval{50};

// One request's calls that WinINet completes later. WinINet writes a call's results into
// `available` and `read` when it completes, so they live here, beside the state the callback
// fills in, for as long as WinINet may still touch them.
struct Pending {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD available = 0;
    DWORD read = 0;
    std::mutex lock;
    DWORD_PTR result = 0;
    DWORD error = ERROR_SUCCESS;
    // Handles WinINet made for an address being opened, so that a wait given up can close them
    // (which ends WinINet's own work on them); after that, one made later is closed as it comes.
    std::vector<HINTERNET> created;
    bool givenUp = false;
    bool completed = false;

    ~Pending() {
        if (done) CloseHandle(done);
    }

    void Arm() {
        std::lock_guard hold(lock);
        result = 0;
        error = ERROR_SUCCESS;
        completed = false;
        ResetEvent(done);
    }
};

// The callback finds a request's Pending by a number, never by a pointer: WinINet may report on
// a request that has gone already, and then finds nothing.
std::mutex g_pendingLock;
std::unordered_map<DWORD_PTR, std::shared_ptr<Pending>> g_pending;
DWORD_PTR g_nextContext = 1;

std::pair<DWORD_PTR, std::shared_ptr<Pending>> Register() {
    auto pending = std::make_shared<Pending>();
    std::lock_guard hold(g_pendingLock);
    const DWORD_PTR context = g_nextContext++;
    g_pending.emplace(context, pending);
    return {context, pending};
}

void Unregister(DWORD_PTR context) {
    std::lock_guard hold(g_pendingLock);
    g_pending.erase(context);
}

std::shared_ptr<Pending> Find(DWORD_PTR context) {
    std::lock_guard hold(g_pendingLock);
    const auto found = g_pending.find(context);
    return found == g_pending.end() ? nullptr : found->second;
}

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                       DWORD length) {
    if (status != INTERNET_STATUS_HANDLE_CREATED && status != INTERNET_STATUS_REQUEST_COMPLETE)
        return;
    if (!information || length < sizeof(INTERNET_ASYNC_RESULT)) return;
    const auto& outcome = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
    const std::shared_ptr<Pending> pending = Find(context);
    if (!pending) return;
    if (status == INTERNET_STATUS_HANDLE_CREATED) {
        const auto handle = reinterpret_cast<HINTERNET>(outcome.dwResult);
        {
            std::lock_guard hold(pending->lock);
            if (!pending->givenUp) {
                pending->created.push_back(handle);
                return;
            }
        }
        InternetCloseHandle(handle);
        return;
    }
    std::unique_lock hold(pending->lock);
    pending->result = outcome.dwResult;
    pending->error = outcome.dwError;
    pending->completed = true;
    SetEvent(pending->done);
    // Nobody waits for an opening given up: WinINet is done with it now.
    if (pending->givenUp) {
        hold.unlock();
        Unregister(context);
    }
}

// A completed call failed when its result is 0 (FALSE, or no handle); only then is its error
// code one (on success it may hold a count).
DWORD FailedCallCode(const Pending& pending) {
    return pending.error != ERROR_SUCCESS ? pending.error : ERROR_INTERNET_INTERNAL_ERROR;
}

enum class WaitEnd { Completed, Stopped, PastDeadline };

WaitEnd Await(Pending& pending, Clock::time_point deadline, const std::atomic<std::int32_t>* stop) {
    for (;;) {
        if (stop && stop->load() != 0) return WaitEnd::Stopped;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return WaitEnd::PastDeadline;
        const Clock::duration slice =
            stop ? std::min<Clock::duration>(deadline - now, kStopCheckInterval) : deadline - now;
        if (WaitForSingleObject(pending.done, Milliseconds(slice)) == WAIT_OBJECT_0)
            return WaitEnd::Completed;
    }
}

// An address whose opening is given up: what WinINet made for it so far is closed now, anything it
// makes later as it comes. Its Pending stays known until WinINet reports the end of the call.
void GiveUpOpening(DWORD_PTR context, Pending& pending) {
    std::vector<HINTERNET> created;
    bool completed = false;
    {
        std::lock_guard hold(pending.lock);
        pending.givenUp = true;
        completed = pending.completed;
        created.swap(pending.created);
    }
    for (HINTERNET handle : created) InternetCloseHandle(handle);
    if (completed) Unregister(context);
}

}  // namespace

struct HttpRequest::Impl {
    HINTERNET handle = nullptr;
    DWORD_PTR context = 0;
    std::shared_ptr<Pending> pending;
    std::string errorText;
    // WinINet ends a body that the server cut off like a complete one; the announced length
    // is what tells them apart.
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    Clock::time_point requested;
    Clock::time_point lastArrival;
    Clock::duration stallLimit{};
    Clock::time_point overallDeadline = Clock::time_point::max();
    const std::atomic<std::int32_t>* stop = nullptr;
    bool overallLimitPassed = false;
    std::uint64_t bodyLimit = 0;
    bool bodyLimitPassed = false;
    HttpFailure failure = HttpFailure::None;
    // Set once the body has ended, failed or been stopped: what every later Read returns. A call
    // of WinINet's may still be under way then, and nothing more is asked of the handle.
    std::optional<std::ptrdiff_t> over;
    std::unique_ptr<char[]> piece;  // Receive's, made by its first call

    ~Impl() {
        if (context) Unregister(context);
        if (handle) InternetCloseHandle(handle);
    }

    bool StopRequested() const { return stop && stop->load() != 0; }

    std::ptrdiff_t End(std::ptrdiff_t result) {
        over = result;
        return result;
    }

    std::ptrdiff_t Fail(DWORD code) {
        errorText = ErrorTextFor(code);
        failure = FailureFor(code);
        return End(-1);
    }

    // The overall limit, or the stall rule (no byte for the stall limit), ended the transfer.
    std::ptrdiff_t FailTimedOut() {
        const Clock::time_point now = Clock::now();
        overallLimitPassed = now >= overallDeadline;
        errorText =
            TimedOutText(overallLimitPassed ? now - requested : now - lastArrival, received);
        failure = HttpFailure::TimedOut;
        return End(-1);
    }

    std::ptrdiff_t Ended() {
        if (announced && received < *announced) {
            errorText = ErrorTextFor(ERROR_INTERNET_CONNECTION_RESET);
            // WinINet's message for the code, where a system lacks its message table.
            if (errorText.empty()) errorText = "The connection with the server was reset";
            failure = HttpFailure::Broken;
            return End(-1);
        }
        return End(0);
    }

    // Waits for the call under way: nothing once it has completed without an error, else what
    // Read returns.
    std::optional<std::ptrdiff_t> AwaitCall() {
        switch (Await(*pending, std::min(lastArrival + stallLimit, overallDeadline), stop)) {
            case WaitEnd::Stopped:
                return End(0);
            case WaitEnd::PastDeadline:
                return FailTimedOut();
            case WaitEnd::Completed:
                break;
        }
        std::lock_guard hold(pending->lock);
        if (pending->result == 0) return Fail(FailedCallCode(*pending));
        return std::nullopt;
    }

    // Hands out at most the bytes WinINet holds already, waiting for some when it holds none.
    std::ptrdiff_t Read(void* buffer, std::size_t size) {
        if (over) return *over;
        for (;;) {
            if (StopRequested()) return End(0);
            if (Clock::now() >= overallDeadline) return FailTimedOut();
            pending->Arm();
            if (!InternetQueryDataAvailable(handle, &pending->available, 0, 0)) {
                const DWORD code = GetLastError();
                if (code != ERROR_IO_PENDING) return Fail(code);
                if (const auto result = AwaitCall()) return *result;
                continue;  // asked again, the bytes that came are counted at once
            }
            if (pending->available == 0) return Ended();
            const DWORD wanted =
                static_cast<DWORD>(std::min<std::size_t>({size, pending->available, 1u << 30}));
            pending->Arm();
            if (!InternetReadFile(handle, buffer, wanted, &pending->read)) {
                const DWORD code = GetLastError();
                if (code != ERROR_IO_PENDING) return Fail(code);
                // Bytes said to be there are normally handed out at once.
                if (const auto result = AwaitCall()) return *result;
            }
            const DWORD read = pending->read;
            if (read == 0) return Ended();
            if (bodyLimit > 0 && read > bodyLimit - received) {
                bodyLimitPassed = true;
                errorText = "The body is longer than " + std::to_string(bodyLimit) + " bytes";
                failure = HttpFailure::Other;
                return End(-1);
            }
            received += read;
            lastArrival = Clock::now();
            return static_cast<std::ptrdiff_t>(read);
        }
    }
};

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpRequest::~HttpRequest() = default;

std::ptrdiff_t HttpRequest::Read(void* buffer, std::size_t size) {
    return impl_->Read(buffer, size);
}

std::ptrdiff_t HttpRequest::Receive(const BodySink& sink) {
    if (!impl_->piece) impl_->piece = std::make_unique_for_overwrite<char[]>(kReceivePiece);
    const std::ptrdiff_t count = impl_->Read(impl_->piece.get(), kReceivePiece);
    if (count <= 0 || sink(impl_->piece.get(), static_cast<std::size_t>(count))) return count;
    impl_->errorText = "The body's receiver refused it";
    impl_->failure = HttpFailure::Other;
    return impl_->End(-1);
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    return QueryHeader(impl_->handle, name);
}

std::uint32_t HttpRequest::StatusCode() const {
    DWORD code = 0;
    DWORD size = sizeof code;
    if (!HttpQueryInfoW(impl_->handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code,
                        &size, nullptr)) {
        return 0;
    }
    return code;
}

const std::string& HttpRequest::ErrorText() const {
    return impl_->errorText;
}

bool HttpRequest::OverallLimitPassed() const {
    return impl_->overallLimitPassed;
}

bool HttpRequest::BodyLimitPassed() const {
    return impl_->bodyLimitPassed;
}

HttpFailure HttpRequest::Failure() const {
    return impl_->failure;
}

struct HttpSession::Impl {
    HINTERNET session = nullptr;
    HttpFailure lastFailure = HttpFailure::None;
    ~Impl() {
        if (session) InternetCloseHandle(session);
    }
};

HttpSession::HttpSession(std::string userAgent) : impl_(std::make_unique<Impl>()) {
    impl_->session = InternetOpenW(Utf8ToWide(userAgent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                   nullptr, nullptr, INTERNET_FLAG_ASYNC);
    // Handles made under the session report to the same callback.
    if (impl_->session) InternetSetStatusCallbackW(impl_->session, OnStatus);
}

HttpSession::~HttpSession() = default;

bool HttpSession::IsOpen() const {
    return impl_->session != nullptr;
}

HttpFailure HttpSession::LastFailure() const {
    return impl_->lastFailure;
}

std::unique_ptr<HttpRequest> HttpSession::Open(const std::string& url, std::string& errorText,
                                               const HttpOpenOptions& options) {
    errorText.clear();
    impl_->lastFailure = HttpFailure::None;
    // Addresses come from downloaded pages: nothing but the web.
    if (!IsWebAddress(url)) {
        errorText = ErrorTextFor(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        impl_->lastFailure = HttpFailure::Other;
        return nullptr;
    }
    if (options.stop && options.stop->load() != 0) return nullptr;
    auto request = std::make_unique<HttpRequest::Impl>();
    request->requested = Clock::now();
    request->stop = options.stop;
    request->bodyLimit = options.bodyLimit;
    if (options.overall.count() > 0)
        request->overallDeadline = request->requested + options.overall;

    // The defaults equal WinINet's own; tests shorten them. WinINet's own time-outs are set too,
    // within the same limits, for a WinINet that keeps them; the limits themselves are kept here.
    const HttpTimeouts timeouts = GetHttpTimeouts();
    const Clock::duration overall =
        options.overall.count() > 0 ? Clock::duration(options.overall) : Clock::duration::max();
    const Clock::duration head = timeouts.head;
    request->stallLimit = timeouts.stall;
    DWORD connect = Milliseconds(std::min({Clock::duration(timeouts.connect), head, overall}));
    DWORD headWait = Milliseconds(std::min({Clock::duration(timeouts.stall), head, overall}));
    DWORD bodyWait = Milliseconds(std::min(Clock::duration(timeouts.stall), overall));
    InternetSetOptionW(impl_->session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    InternetSetOptionW(impl_->session, INTERNET_OPTION_RECEIVE_TIMEOUT, &headWait, sizeof headWait);
    // Bytes a server compresses unasked are decoded, never handed out as the body itself, unless
    // the caller decodes them.
    BOOL decode = options.keepContentCoding ? FALSE : TRUE;
    InternetSetOptionW(impl_->session, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);

    // Short answers (update check, country) are always fetched afresh and never stored in the
    // cache (0x84000101); the grabber's transfers take WinINet's defaults. A retry asks for a
    // range.
    const DWORD flags = options.noCache
                            ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                  INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_ASCII
                            : INTERNET_FLAG_TRANSFER_BINARY;
    std::wstring headers;
    if (options.rangeFrom > 0) {
        headers += L"Range: bytes=" + std::to_wstring(options.rangeFrom) + L"-\r\n";
        // A validator with a line break in it would add a header of the server's choosing.
        if (!options.ifRange.empty() &&
            options.ifRange.find_first_of("\r\n") == std::string::npos) {
            headers += L"If-Range: " + Utf8ToWide(options.ifRange) + L"\r\n";
        }
    }
    std::tie(request->context, request->pending) = Register();
    Pending& pending = *request->pending;
    request->handle =
        InternetOpenUrlW(impl_->session, Utf8ToWide(RequestAddress(url)).c_str(),
                         headers.empty() ? nullptr : headers.c_str(),
                         headers.empty() ? 0 : static_cast<DWORD>(-1), flags, request->context);
    const auto fail = [&](DWORD code) -> std::unique_ptr<HttpRequest> {
        errorText = ErrorTextFor(code);
        impl_->lastFailure = FailureFor(code);
        return nullptr;
    };
    const auto timedOut = [&]() -> std::unique_ptr<HttpRequest> {
        errorText = TimedOutText(Clock::now() - request->requested, 0);
        impl_->lastFailure = HttpFailure::TimedOut;
        return nullptr;
    };
    if (!request->handle) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) return fail(code);
        const WaitEnd end = Await(
            pending, std::min(request->requested + head, request->overallDeadline), request->stop);
        if (end != WaitEnd::Completed) {
            // The Pending stays known, so that the handles WinINet still makes are closed.
            GiveUpOpening(std::exchange(request->context, 0), pending);
            return end == WaitEnd::Stopped ? nullptr : timedOut();
        }
        std::lock_guard hold(pending.lock);
        if (pending.result == 0) return fail(FailedCallCode(pending));
        request->handle = reinterpret_cast<HINTERNET>(pending.result);
    }
    // A Stop or a limit that passed while the head came in: as if it had been seen in time.
    if (request->StopRequested()) return nullptr;
    const Clock::time_point now = Clock::now();
    if (now >= request->overallDeadline || now - request->requested >= head) return timedOut();
    if (bodyWait != headWait) {
        InternetSetOptionW(request->handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &bodyWait,
                           sizeof bodyWait);
    }
    request->announced = ContentLength(request->handle);
    request->lastArrival = now;
    return std::make_unique<HttpRequest>(std::move(request));
}

}  // namespace platform
