#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/host.h"
#include "net/retry_policy.h"
#include "platform/file_system.h"
#include "platform/http.h"

// What a text that tells why a step failed is about, so that a job's end can name its cause
// without reading its wording.
enum class CauseKind : std::int32_t {
    None,        // not a cause: a text of the job's own way (analysing, downloading, converting)
    Connection,  // the transport: no connection, a lost one, a time-out, a retry after a break
    Server,      // an HTTP status outside 200-299
    Content,     // an answer that is not what was asked for (another type, a piece, too large)
    Disk,        // a file that could not be written, renamed or reserved
    Conversion,  // the converter's own account
    Page,        // the link itself: no web address, or its page is no video page or has no
                 // stream in the quality asked for
};

// One status text of a transfer, as the window takes it from the grabber's queue.
struct StatusEntry {
    static constexpr std::int32_t kText = 0;
    static constexpr std::int32_t kProgress = 1;
    static constexpr std::int32_t kLast = 2;  // the owner's last word; bytes 1 when it succeeded

    std::int32_t kind = kText;
    std::string text;         // UTF-8
    std::uint64_t bytes = 0;  // kind 1: bytes received so far in this download
    std::uint64_t owner = 0;  // who held the grabber when the entry was queued (m_nOwner)
    std::chrono::steady_clock::time_point at{};  // when it was queued
    CauseKind cause = CauseKind::None;  // kind 0: set when the text tells why a step failed
};

// Scoped guard over a grabber's queue lock.
class CAutoLock {
public:
    explicit CAutoLock(std::mutex& section) : m_section(section) { m_section.lock(); }
    virtual ~CAutoLock() { m_section.unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    std::mutex& m_section;
};

// How a download carries on past a break (see net/retry_policy.h).
struct DownloadResume {
    int retries = 0;  // passing breaks are tried again at most this often
    // In: what the bytes the file already holds came with (an earlier run's part); a try that
    // continues them must get a 206 from their end, of this length and these validators.
    // Out: the same of the answer whose bytes the file holds. Bytes with neither validator (or
    // from a compressed answer) are never continued: a later try starts over.
    std::uint64_t length = 0;
    std::string lastModified = {};
    std::string entityTag = {};  // a strong ETag, quotes included; a weak one is none

    // The stream's Content-Type, from the header query's answer or else the first one: an answer
    // of another type (an error page that claims success) is no part of the stream.
    std::string contentType = {};
};

// The program's HTTP client: fetches a page, reads a media address's headers, streams a body
// into a file, and reports what it does as a queue of status entries for a window.
class CWebGrab {
public:
    CWebGrab() = default;
    virtual ~CWebGrab();
    CWebGrab(const CWebGrab&) = delete;
    CWebGrab& operator=(const CWebGrab&) = delete;

    bool OpenSession(std::string_view agent);
    void CloseSession();
    // The first requests of a job. A break that may pass (see net/retry_policy.h) is tried
    // again up to `retries` times, after the same waits and with the same status texts as a
    // download; a Stop during a wait ends it at once: false, nothing queued. The answer of the
    // last try is taken whatever its status, as with no retries.
    // A page is at most 32 MiB, counted as its bytes arrive (decoded, when a server compresses
    // it), and must come in full within the page limit of the HTTP time-outs; either failure
    // ends the fetch for good, its status text naming the limit.
    bool FetchPage(NotifyTarget* window, const std::string& address, std::string& page,
                   int retries = 0);
    // The HTTP status of the answer FetchPage took last; 0 when none came. An error page is
    // read like any other, and only what is made of it tells the two apart.
    std::uint32_t PageStatus() const { return m_nPageStatus; }
    bool QueryHeaders(NotifyTarget* window, const std::string& address, std::string& lastModified,
                      std::uint64_t& contentLength, std::string& contentType,
                      std::uint32_t& statusCode, int retries = 0);
    // Streams the body into file, which it closes on every path. False on a failure, whose
    // cause is the last status entry: the transport's error, an HTTP status outside 200-299, or
    // the system's text for a write that failed (which ends the transfer at once).
    // With resume, a passing break is tried again after a wait, asking for the rest of the body
    // only; bytes already in the file count only when the answer continues them exactly, else
    // the file starts over. A Stop during a wait ends it at once: false, nothing queued.
    bool DownloadToFile(NotifyTarget* window, const std::string& address,
                        platform::OutputFile& file, std::string_view agent,
                        DownloadResume* resume = nullptr);
    // The same into path, created or emptied first (for callers that own path outright).
    bool DownloadToFile(NotifyTarget* window, const std::string& address, const std::string& path,
                        std::string_view agent);

    // The window takes one entry per message 1184 with PopStatus. Text entries are all kept, in
    // order; a progress entry still waiting is replaced by a newer one, and at most one message
    // per grabber is on its way at a time (PopStatus posts the next while entries remain), so a
    // fast download cannot flood the window while every entry is still announced. ClearStatus
    // also forgets the message on its way, so one that is never answered costs nothing later.
    void PostStatus(std::string text);
    // A text that tells why a step failed; the job's end names it as its cause unless the job
    // went on past it.
    void PostCause(CauseKind cause, std::string text);
    void PostProgress(std::string text, std::uint64_t bytes);
    void PostLast(std::string text, bool succeeded);
    void ClearStatus();
    bool PopStatus(StatusEntry& entry);
    // Posts one message for every waiting entry not yet announced. A window takes posted
    // messages and blocking calls in the order they come, so everything queued before this
    // reaches it before whatever the caller asks of it next.
    void AnnounceWaiting();

    // Lets go of the header query's transfer when no download took it (the job ended first).
    void DropHeldTransfer();

    // The most entries that were ever waiting at once (for the benchmarks).
    std::size_t QueuePeak();

    std::atomic<std::int32_t> m_lStop{0};
    std::atomic<std::int32_t> m_nSlot{0};
    std::atomic<std::int32_t> m_lBusy{0};
    // Stamped on every entry queued: entries left over from one holder are never taken for
    // the next one's.
    std::atomic<std::uint64_t> m_nOwner{0};
    std::atomic<NotifyTarget*> m_hNotifyWnd{nullptr};
    std::mutex m_csQueue;
    std::deque<StatusEntry> m_queue;  // take entries with PopStatus: it completes their text
    std::unique_ptr<platform::HttpSession> m_pSession;

private:
    std::uint32_t m_nPageStatus = 0;  // the holder's thread alone uses it
    struct TryOutcome;
    std::unique_ptr<platform::HttpRequest> StartTransfer(NotifyTarget* window,
                                                         const std::string& address,
                                                         std::string_view agent,
                                                         const char* firstStatus,
                                                         platform::HttpOpenOptions options = {});
    // The header query's transfer when it asked for address and is fresh enough to go on with.
    std::unique_ptr<platform::HttpRequest> TakeHeldTransfer(const std::string& address);
    // One request for the page; nullopt once the page is in (or the Stop ended its reading),
    // else why it broke. lastTry: an answer with an error status is read all the same.
    std::optional<DownloadBreak> PageTry(NotifyTarget* window, const std::string& address,
                                         std::string& page, const char* firstStatus, bool lastTry);
    // Why the latest StartTransfer opened nothing.
    DownloadBreak OpenBreak() const;
    // After try number `retry` broke: true once the wait before the next try is over; false when
    // the break does not pass, the retries are used up or a Stop came.
    bool RetryAfter(const DownloadBreak& cause, int retry, int retries);
    TryOutcome DownloadTry(const std::string& address, std::string_view agent,
                           platform::OutputFile& file, DownloadResume& resume, std::time_t start,
                           std::unique_ptr<platform::HttpRequest> ready);
    bool WaitBeforeRetry(double seconds);  // false once stopped
    void PostDownloadProgress(std::uint64_t total, long long seconds);
    void Enqueue(StatusEntry entry, long long progressSeconds);
    void FormatWaitingProgress();       // m_csQueue held
    NotifyTarget* ClaimNotification();  // m_csQueue held
    void Notify(NotifyTarget* window);

    // The last header query's transfer, its body not yet read: a download of the same address
    // that follows goes on with it rather than asking again. Used by the holder's thread only.
    std::unique_ptr<platform::HttpRequest> m_pHeldTransfer;
    std::string m_heldAddress;
    std::chrono::steady_clock::time_point m_heldSince;

    // Guarded by m_csQueue.
    bool m_bNotifyPending = false;  // a 1184 is posted and not yet answered by PopStatus
    std::size_t m_nQueuePeak = 0;
    // >= 0: the last entry is a download's progress whose text is still to be built from its
    // bytes and these elapsed seconds.
    long long m_nUnformattedSeconds = -1;
    // The bytes the file held when the download under way began (a part of an earlier run).
    std::atomic<std::uint64_t> m_nResumedBytes{0};
    // Of a progress figure, the bytes that arrived in this download.
    std::uint64_t ArrivedOf(std::uint64_t bytes) const;
};

inline constexpr int kWebGrabPoolSize = 30;
// Lives for the whole run and is never destroyed: job threads may still be using their grabber
// when the program exits.
extern std::array<CWebGrab, kWebGrabPoolSize>& g_webGrabPool;
