#include "net/web_grab.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "app/trace.h"
#include "net/http_answer.h"
#include "platform/number_text.h"

namespace {

constexpr const char* kDefaultAgent = "Melodrift";
// A server may give up on a reader that keeps it waiting; a held answer older than this is asked
// for again. A download follows its header query within milliseconds.
constexpr std::chrono::seconds kHeldTransferLife{1};
constexpr std::size_t kChunkSize = 4095;
constexpr std::uint64_t kMegabyte = 1048576;
// A watch page is a few hundred KB; a page that goes on past this is no page, and must not
// take the memory of every other job with it.
constexpr std::size_t kMaxPageSize = 32 * kMegabyte;

// Whole wall-clock seconds since start.
long long SecondsSince(std::time_t start) {
    return static_cast<long long>(std::time(nullptr) - start);
}

double KilobytesPerSecond(std::uint64_t total, long long seconds) {
    return static_cast<double>(total) / 1024.0 / static_cast<double>(seconds);
}

std::string PageReadText(std::uint64_t total, long long seconds) {
    std::string text = "Analyse the video page..  Read " + std::to_string(total) + " Bytes";
    if (seconds > 0)
        text += " (" + platform::DecimalText(KilobytesPerSecond(total, seconds), 1) + " KB/s)";
    return text;
}

std::string PageTimeLimitText(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
    return "The video page did not arrive in full within " + std::to_string(seconds) + " s.";
}

// An answer that says the server cannot serve now: another try may get the page.
bool IsPassingError(std::uint32_t status) {
    return !IsSuccess(status) && IsPassingStatus(status);
}

// total: the file's bytes; arrived: those of them that came in this download (the rest were there
// from an earlier run), which alone make its speed.
std::string DownloadProgressText(std::uint64_t total, std::uint64_t arrived, long long seconds) {
    const auto value = static_cast<double>(total);
    if (seconds <= 0) return "Downloading..   Read " + std::to_string(total) + " Bytes";
    const bool megabytes = total >= kMegabyte;
    return "Downloading..   Read " +
           platform::DecimalText(value / (megabytes ? 1048576.0 : 1024.0), 1) +
           (megabytes ? " MBytes (" : " KBytes (") +
           platform::DecimalText(KilobytesPerSecond(arrived, seconds), 1) + " KB/s)";
}

}  // namespace

CWebGrab::~CWebGrab() {
    ClearStatus();
    CloseSession();
}

bool CWebGrab::OpenSession(std::string_view agent) {
    CloseSession();
    m_pSession = std::make_unique<platform::HttpSession>(std::string(agent));
    if (!m_pSession->IsOpen()) m_pSession.reset();
    return m_pSession != nullptr;
}

void CWebGrab::CloseSession() {
    DropHeldTransfer();
    m_pSession.reset();
}

void CWebGrab::DropHeldTransfer() {
    m_pHeldTransfer.reset();
    m_heldAddress.clear();
}

std::unique_ptr<platform::HttpRequest> CWebGrab::TakeHeldTransfer(const std::string& address) {
    std::unique_ptr<platform::HttpRequest> held = std::move(m_pHeldTransfer);
    const bool fresh = std::chrono::steady_clock::now() - m_heldSince < kHeldTransferLife;
    const bool same = m_heldAddress == address;
    DropHeldTransfer();
    return held && fresh && same ? std::move(held) : nullptr;
}

namespace {

// "GET <address> (from byte N): HTTP 206", or why no answer came.
void TraceAnswer(const std::string& address, std::uint64_t rangeFrom,
                 const platform::HttpRequest* request, bool stopped, const std::string& errorText) {
    std::string line = "GET " + AddressForLog(address);
    if (rangeFrom > 0) line += " (from byte " + std::to_string(rangeFrom) + ")";
    if (request) {
        line += ": HTTP " + std::to_string(request->StatusCode());
    } else if (stopped) {
        line += ": stopped";
    } else {
        line += ": no answer, " + errorText;
    }
    Trace(line);
}

}  // namespace

std::unique_ptr<platform::HttpRequest> CWebGrab::StartTransfer(NotifyTarget* window,
                                                               const std::string& address,
                                                               std::string_view agent,
                                                               const char* firstStatus,
                                                               platform::HttpOpenOptions options) {
    if (!m_pSession && !OpenSession(agent)) return nullptr;
    // Nothing is cleared here: every text of the holder's earlier transfers still reaches the
    // window, in order. The holder clears the queue when it lets the grabber go.
    if (window) m_hNotifyWnd = window;
    if (firstStatus) PostStatus(firstStatus);
    std::string errorText;
    options.stop = &m_lStop;
    auto request = m_pSession->Open(address, errorText, options);
    if (Tracing())
        TraceAnswer(address, options.rangeFrom, request.get(), m_lStop.load() != 0, errorText);
    // After a Stop the job's cancel message says all there is to say.
    if (!request && m_lStop.load() == 0) PostCause(CauseKind::Connection, std::move(errorText));
    return request;
}

bool CWebGrab::FetchPage(NotifyTarget* window, const std::string& address, std::string& page,
                         int retries) {
    page.clear();
    m_nPageStatus = 0;
    const char* firstStatus = "Analyse the video page, please wait..";
    for (int retry = 1;; ++retry) {
        const std::optional<DownloadBreak> broke =
            PageTry(window, address, page, firstStatus, retry > retries);
        if (!broke) return true;
        // A failed fetch leaves no page behind, nor the memory it took.
        page.clear();
        page.shrink_to_fit();
        if (!RetryAfter(*broke, retry, retries)) return false;
        firstStatus = nullptr;
    }
}

std::optional<DownloadBreak> CWebGrab::PageTry(NotifyTarget* window, const std::string& address,
                                               std::string& page, const char* firstStatus,
                                               bool lastTry) {
    const DownloadBreak final{platform::HttpFailure::Other, 0, std::nullopt};  // no retry mends it
    const std::chrono::milliseconds timeLimit = platform::GetHttpTimeouts().page;
    auto request = StartTransfer(window, address, kDefaultAgent, firstStatus,
                                 {.overall = timeLimit, .bodyLimit = kMaxPageSize});
    if (!request) return OpenBreak();
    m_nPageStatus = request->StatusCode();
    if (const std::uint32_t status = m_nPageStatus; IsPassingError(status) && !lastTry) {
        PostCause(CauseKind::Server, HttpStatusText(status));
        return StatusBreak(*request);
    }
    // The page is kept in one piece, so it is given its room at once when its length is known:
    // growing it step by step would hold each old copy beside the new one.
    if (!IsCompressed(request->Header("Content-Encoding"))) {
        const auto length = ParseLength(request->Header("Content-Length").value_or(std::string()));
        if (length && *length <= kMaxPageSize) page.reserve(static_cast<std::size_t>(*length));
    }

    const std::time_t start = std::time(nullptr);
    char buffer[kChunkSize + 1];
    for (;;) {
        const std::ptrdiff_t count = request->Read(buffer, kChunkSize);
        if (count < 0) {
            if (request->BodyLimitPassed()) {
                PostCause(CauseKind::Content, "The video page is larger than 32 MB.");
                return final;
            }
            if (request->OverallLimitPassed()) {
                PostCause(CauseKind::Connection, PageTimeLimitText(timeLimit));
                return final;
            }
            PostCause(CauseKind::Connection, request->ErrorText());
            return DownloadBreak{request->Failure(), 0, std::nullopt};
        }
        if (count == 0) break;
        page.append(buffer, static_cast<std::size_t>(count));
        PostStatus(PageReadText(page.size(), SecondsSince(start)));
        if (m_lStop.load() != 0) break;
    }
    return std::nullopt;
}

DownloadBreak CWebGrab::OpenBreak() const {
    return {m_pSession ? m_pSession->LastFailure() : platform::HttpFailure::Other, 0, std::nullopt};
}

bool CWebGrab::RetryAfter(const DownloadBreak& cause, int retry, int retries) {
    if (m_lStop.load() != 0 || !IsPassing(cause) || retry > retries) return false;
    const double wait = RetryWaitSeconds(retry, cause.retryAfter, DrawJitter());
    PostCause(cause.status != 0 ? CauseKind::Server : CauseKind::Connection,
              RetryText(cause, retry, retries, wait));
    return WaitBeforeRetry(wait);
}

bool CWebGrab::QueryHeaders(NotifyTarget* window, const std::string& address,
                            std::string& lastModified, std::uint64_t& contentLength,
                            std::string& contentType, std::uint32_t& statusCode, int retries) {
    statusCode = 0;
    DropHeldTransfer();
    // The answer is the download's first try (see below), which decodes the body itself.
    platform::HttpOpenOptions options;
    options.keepContentCoding = true;
    std::unique_ptr<platform::HttpRequest> request;
    for (int retry = 1;; ++retry) {
        request = StartTransfer(window, address, kDefaultAgent, nullptr, options);
        DownloadBreak cause = OpenBreak();
        if (request) {
            const std::uint32_t status = request->StatusCode();
            if (!IsPassingError(status) || retry > retries) break;
            PostCause(CauseKind::Server, HttpStatusText(status));
            cause = StatusBreak(*request);
            request.reset();  // its connection is not held through the wait
        }
        if (!RetryAfter(cause, retry, retries)) return false;
    }

    // The status only matters when a header is missing: then an error status fails the query.
    const auto missingHeaderIsFatal = [&] {
        statusCode = request->StatusCode();
        if (statusCode <= 399) return false;
        PostCause(CauseKind::Server, HttpStatusText(statusCode));
        return true;
    };

    lastModified.clear();
    if (auto value = request->Header("Last-Modified")) {
        lastModified = std::move(*value);
    } else if (missingHeaderIsFatal()) {
        return false;
    }

    contentLength = 0;
    const auto length = request->Header("Content-Length");
    const auto parsed = length ? ParseLength(*length) : std::nullopt;
    if (parsed) {
        // A stream compressed on the way has an unknown length of its own: its Content-Length
        // counts the compressed bytes.
        if (!IsCompressed(request->Header("Content-Encoding"))) contentLength = *parsed;
    } else if (missingHeaderIsFatal()) {
        return false;
    }

    contentType.clear();
    if (auto value = request->Header("Content-Type")) {
        contentType = std::move(*value);
    } else if (missingHeaderIsFatal()) {
        return false;
    }
    // The answer goes on arriving for the download that follows; dropping it here would cost
    // a new request and, for a body that did not fit the first reads, a new connection.
    m_pHeldTransfer = std::move(request);
    m_heldAddress = address;
    m_heldSince = std::chrono::steady_clock::now();
    return true;
}

bool CWebGrab::DownloadToFile(NotifyTarget* window, const std::string& address,
                              const std::string& path, std::string_view agent) {
    platform::FileOutcome outcome;
    auto file = platform::OutputFile::CreateOrTruncate(path, outcome);
    if (!file) return false;
    return DownloadToFile(window, address, *file, agent);
}

void CWebGrab::PostStatus(std::string text) {
    Enqueue(StatusEntry{0, std::move(text), 0}, -1);
}

void CWebGrab::PostCause(CauseKind cause, std::string text) {
    StatusEntry entry{StatusEntry::kText, std::move(text), 0};
    entry.cause = cause;
    Enqueue(std::move(entry), -1);
}

void CWebGrab::PostProgress(std::string text, std::uint64_t bytes) {
    Enqueue(StatusEntry{1, std::move(text), bytes}, -1);
}

void CWebGrab::PostLast(std::string text, bool succeeded) {
    Enqueue(StatusEntry{StatusEntry::kLast, std::move(text), succeeded ? 1u : 0u}, -1);
}

// A download's progress: its text is only built once the entry is certain to be shown, since
// on a fast link nearly every progress entry is replaced before the window takes it.
void CWebGrab::PostDownloadProgress(std::uint64_t total, long long seconds) {
    Enqueue(StatusEntry{1, std::string(), total}, seconds);
}

void CWebGrab::Enqueue(StatusEntry entry, long long progressSeconds) {
    NotifyTarget* window = nullptr;
    {
        CAutoLock lock(m_csQueue);
        entry.owner = m_nOwner.load();
        entry.at = std::chrono::steady_clock::now();
        // A progress entry the window has not taken yet is stale once a newer one exists.
        if (entry.kind == 1 && !m_queue.empty() && m_queue.back().kind == 1 &&
            m_queue.back().owner == entry.owner) {
            m_queue.back() = std::move(entry);
        } else {
            FormatWaitingProgress();  // it stays, so it needs its text now
            m_queue.push_back(std::move(entry));
            m_nQueuePeak = std::max(m_nQueuePeak, m_queue.size());
        }
        m_nUnformattedSeconds = progressSeconds;
        window = ClaimNotification();
    }
    if (window) Notify(window);
}

std::uint64_t CWebGrab::ArrivedOf(std::uint64_t bytes) const {
    const std::uint64_t resumed = m_nResumedBytes.load();
    // Fewer bytes than the download began with: the file started over, and every byte is new.
    return bytes >= resumed ? bytes - resumed : bytes;
}

void CWebGrab::FormatWaitingProgress() {
    if (m_nUnformattedSeconds < 0) return;
    StatusEntry& last = m_queue.back();
    last.text = DownloadProgressText(last.bytes, ArrivedOf(last.bytes), m_nUnformattedSeconds);
    m_nUnformattedSeconds = -1;
}

void CWebGrab::ClearStatus() {
    CAutoLock lock(m_csQueue);
    m_queue.clear();
    m_nUnformattedSeconds = -1;
    // A message that is never answered (a window that went away) must not silence this grabber
    // for good: the next entry is announced afresh, and the old message, should it still
    // arrive, finds the queue empty or takes an entry early.
    m_bNotifyPending = false;
}

bool CWebGrab::PopStatus(StatusEntry& entry) {
    NotifyTarget* window = nullptr;
    bool found = false;
    long long unformattedSeconds = -1;
    {
        CAutoLock lock(m_csQueue);
        m_bNotifyPending = false;  // this call answers the message on its way
        if (!m_queue.empty()) {
            if (m_queue.size() == 1) std::swap(unformattedSeconds, m_nUnformattedSeconds);
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            found = true;
        }
        if (!m_queue.empty()) window = ClaimNotification();
    }
    if (unformattedSeconds >= 0)
        entry.text = DownloadProgressText(entry.bytes, ArrivedOf(entry.bytes), unformattedSeconds);
    if (window) Notify(window);
    return found;
}

void CWebGrab::AnnounceWaiting() {
    NotifyTarget* window = nullptr;
    std::size_t unannounced = 0;
    {
        CAutoLock lock(m_csQueue);
        window = m_hNotifyWnd.load();
        if (!window || m_queue.empty()) return;
        unannounced = m_queue.size() - (m_bNotifyPending ? 1 : 0);
        m_bNotifyPending = true;
    }
    // A message too many finds the queue empty and is ignored.
    for (std::size_t i = 0; i < unannounced; ++i) Notify(window);
}

std::size_t CWebGrab::QueuePeak() {
    CAutoLock lock(m_csQueue);
    return m_nQueuePeak;
}

NotifyTarget* CWebGrab::ClaimNotification() {
    NotifyTarget* window = m_hNotifyWnd.load();
    if (!window || m_bNotifyPending) return nullptr;
    m_bNotifyPending = true;
    return window;
}

void CWebGrab::Notify(NotifyTarget* window) {
    window->Post(WM_JOB_STATUS, reinterpret_cast<std::uintptr_t>(this), 0);
}
