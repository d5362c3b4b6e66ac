// HTTP over WinINet: a session handle per HttpSession, one InternetOpenUrlW handle per request.
// WinINet keeps its own connection cache, follows redirects and takes the system's proxy setting.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/request_address.h"
#include "platform/utf16.h"

namespace platform {
namespace {

constexpr std::size_t kMaxErrorText = 254;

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
    std::snprintf(text, sizeof text, "Operation timed out after %lld milliseconds with %llu bytes received",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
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
        return HttpFailure::Broken;
    case ERROR_INTERNET_TIMEOUT:
        return HttpFailure::TimedOut;
    default:
        return HttpFailure::Other;
    }
}

}  // namespace

struct HttpRequest::Impl {
    HINTERNET handle = nullptr;
    std::string errorText;
    // WinINet ends a body that the server cut off like a complete one; the announced length
    // is what tells them apart.
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    // WinINet's calls block, and it has no overall limit nor a way to be told of a Stop: both
    // are looked at between its calls, and its own time-outs are kept within the overall limit.
    Clock::time_point requested;
    Clock::time_point overallDeadline = Clock::time_point::max();
    const std::atomic<std::int32_t>* stop = nullptr;
    bool overallLimitPassed = false;
    std::uint64_t bodyLimit = 0;
    bool bodyLimitPassed = false;
    HttpFailure failure = HttpFailure::None;

    ~Impl() {
        if (handle) InternetCloseHandle(handle);
    }

    bool StopRequested() const { return stop && stop->load() != 0; }

    // True, with the error text set, once the overall limit has passed.
    bool PastOverallLimit() {
        const Clock::time_point now = Clock::now();
        if (now < overallDeadline) return false;
        overallLimitPassed = true;
        errorText = TimedOutText(now - requested, received);
        return true;
    }
};

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpRequest::~HttpRequest() = default;

std::ptrdiff_t HttpRequest::Read(void* buffer, std::size_t size) {
    if (impl_->StopRequested()) return 0;
    if (impl_->bodyLimitPassed) return -1;
    if (impl_->PastOverallLimit()) {
        impl_->failure = HttpFailure::TimedOut;
        return -1;
    }
    const auto fail = [this] {
        const DWORD code = GetLastError();
        impl_->errorText = ErrorTextFor(code);
        impl_->failure = FailureFor(code);
        return -1;
    };
    // A read waits until it has all it asks for: it asks only for what has arrived (waiting for
    // a byte at least), so a large buffer delays neither the bytes nor a Stop on a slow link.
    DWORD available = 0;
    if (!InternetQueryDataAvailable(impl_->handle, &available, 0, 0)) return fail();
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::max<DWORD>(available, 1)));
    if (!InternetReadFile(impl_->handle, buffer, wanted, &read)) return fail();
    if (impl_->bodyLimit > 0 && read > impl_->bodyLimit - impl_->received) {
        impl_->bodyLimitPassed = true;
        impl_->errorText = "The body is longer than " + std::to_string(impl_->bodyLimit) + " bytes";
        impl_->failure = HttpFailure::Other;
        return -1;
    }
    impl_->received += read;
    if (read == 0 && impl_->announced && impl_->received < *impl_->announced) {
        impl_->errorText = ErrorTextFor(ERROR_INTERNET_CONNECTION_RESET);
        // WinINet's message for the code, where a system lacks its message table.
        if (impl_->errorText.empty()) impl_->errorText = "The connection with the server was reset";
        impl_->failure = HttpFailure::Broken;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(read);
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

const std::string& HttpRequest::ErrorText() const { return impl_->errorText; }

bool HttpRequest::OverallLimitPassed() const { return impl_->overallLimitPassed; }

bool HttpRequest::BodyLimitPassed() const { return impl_->bodyLimitPassed; }

HttpFailure HttpRequest::Failure() const { return impl_->failure; }

struct HttpSession::Impl {
    HINTERNET session = nullptr;
    HttpFailure lastFailure = HttpFailure::None;
    ~Impl() {
        if (session) InternetCloseHandle(session);
    }
};

HttpSession::HttpSession(std::string userAgent) : impl_(std::make_unique<Impl>()) {
    impl_->session = InternetOpenW(Utf8ToWide(userAgent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                   nullptr, nullptr, 0);
}

HttpSession::~HttpSession() = default;

bool HttpSession::IsOpen() const { return impl_->session != nullptr; }

HttpFailure HttpSession::LastFailure() const { return impl_->lastFailure; }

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
    if (options.overall.count() > 0) request->overallDeadline = request->requested + options.overall;

    // The defaults equal WinINet's own; tests shorten them. No single wait of WinINet's may
    // outlast the overall limit, nor the head limit while the head is awaited.
    const HttpTimeouts timeouts = GetHttpTimeouts();
    const Clock::duration overall = options.overall.count() > 0 ? Clock::duration(options.overall)
                                                                : Clock::duration::max();
    const Clock::duration head = timeouts.head;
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
    // cache (0x84000101); the grabber's transfers take WinINet's defaults. A retry asks for a range.
    const DWORD flags = options.noCache ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                              INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_ASCII
                                        : INTERNET_FLAG_TRANSFER_BINARY;
    std::wstring headers;
    if (options.rangeFrom > 0) {
        headers += L"Range: bytes=" + std::to_wstring(options.rangeFrom) + L"-\r\n";
        // A validator with a line break in it would add a header of the server's choosing.
        if (!options.ifRange.empty() && options.ifRange.find_first_of("\r\n") == std::string::npos) {
            headers += L"If-Range: " + Utf8ToWide(options.ifRange) + L"\r\n";
        }
    }
    request->handle = InternetOpenUrlW(impl_->session, Utf8ToWide(RequestAddress(url)).c_str(),
                                       headers.empty() ? nullptr : headers.c_str(),
                                       headers.empty() ? 0 : static_cast<DWORD>(-1), flags, 0);
    if (!request->handle) {
        const DWORD code = GetLastError();
        errorText = ErrorTextFor(code);
        impl_->lastFailure = FailureFor(code);
        return nullptr;
    }
    // A Stop or a limit that passed while WinINet waited for the head: as if it had been seen
    // in time.
    if (request->StopRequested()) return nullptr;
    const Clock::duration headTook = Clock::now() - request->requested;
    if (request->PastOverallLimit() || headTook >= head) {
        errorText = TimedOutText(headTook, 0);
        impl_->lastFailure = HttpFailure::TimedOut;
        return nullptr;
    }
    if (bodyWait != headWait) {
        InternetSetOptionW(request->handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &bodyWait, sizeof bodyWait);
    }
    request->announced = ContentLength(request->handle);
    return std::make_unique<HttpRequest>(std::move(request));
}

}  // namespace platform
