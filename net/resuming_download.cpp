// A stream's download: tries again after a passing break, asking only for what the file lacks,
// and keeps the bytes already there only when the answer provably continues them.
#include <algorithm>
#include <chrono>
#include <thread>

#include "net/content_decoder.h"
#include "net/http_answer.h"
#include "net/rate_limit.h"
#include "net/retry_policy.h"
#include "net/web_grab.h"

namespace {

// Progress is posted at most this often while bytes arrive, and once more when they stop, so the
// window's figures are exact at the end without a message for every piece.
constexpr std::chrono::milliseconds kProgressInterval{100};
constexpr std::chrono::milliseconds kStopCheckInterval{50};
// A server's Content-Type shown in a status text is cut to this.
constexpr std::size_t kLongestTypeText = 64;

}  // namespace

struct CWebGrab::TryOutcome {
    enum Kind { Complete, StoppedReading, StoppedOpening, Broke };
    Kind kind = Broke;
    DownloadBreak cause;
};

bool CWebGrab::DownloadToFile(NotifyTarget* window, const std::string& address,
                              platform::OutputFile& file, std::string_view agent,
                              DownloadResume* resume) {
    // Every way out closes the file, so what arrived is on disk before the caller looks.
    const auto fail = [&file] {
        file.Close();
        return false;
    };
    if (!m_pSession && !OpenSession(agent)) return fail();
    if (window) m_hNotifyWnd = window;
    PostStatus("Analysis completed successfully. Now start downloading..");

    DownloadResume once;
    DownloadResume& plan = resume ? *resume : once;
    // The header query's answer is the first try, unless the file already holds a beginning:
    // then only a range answer can continue it.
    std::unique_ptr<platform::HttpRequest> ready = TakeHeldTransfer(address);
    if (ready && plan.contentType.empty())
        plan.contentType = ready->Header("Content-Type").value_or(std::string());
    if (file.Size() > 0) ready.reset();
    const std::time_t start = std::time(nullptr);
    m_nResumedBytes = file.Size();
    for (int retry = 1;; ++retry) {
        const TryOutcome outcome = DownloadTry(address, agent, file, plan, start, std::move(ready));
        if (outcome.kind == TryOutcome::Complete || outcome.kind == TryOutcome::StoppedReading)
            break;
        if (outcome.kind == TryOutcome::StoppedOpening) return fail();
        if (!RetryAfter(outcome.cause, retry, plan.retries)) return fail();
    }
    // A file that does not end at the stream's length is no download of it, however it got there.
    if (plan.length > 0 && file.Size() != plan.length && m_lStop.load() == 0) {
        PostCause(CauseKind::Content, "The file does not end at the stream's length");
        return fail();
    }
    // A file that could not be written in full (disk full, say) is a failure, not a download.
    if (!file.Close()) {
        PostCause(CauseKind::Disk, file.ErrorText());
        return false;
    }
    PostStatus("Download completed, Converting audio.. Please wait for a few minutes.");
    return true;
}

// One request and its body. Each cause of a break is queued as it happens, so the status line
// says what went wrong before it says what happens next.
CWebGrab::TryOutcome CWebGrab::DownloadTry(const std::string& address, std::string_view agent,
                                           platform::OutputFile& file, DownloadResume& plan,
                                           std::time_t start,
                                           std::unique_ptr<platform::HttpRequest> ready) {
    const DownloadBreak diskError{platform::HttpFailure::Other, 0, std::nullopt};
    const auto restart = [&](const char* why) -> TryOutcome {
        PostCause(CauseKind::Content, why);
        if (!file.Restart()) {
            PostCause(CauseKind::Disk, file.ErrorText());
            return {TryOutcome::Broke, diskError};
        }
        DownloadBreak cause{platform::HttpFailure::Broken, 0, std::nullopt};
        cause.brokenAnswer = true;
        return {TryOutcome::Broke, cause};
    };
    // Bytes that nothing vouches for (no Last-Modified, no strong ETag came with them) are never
    // continued: the stream may have changed since, and the file would mix two of them.
    if (file.Size() > 0 && plan.lastModified.empty() && plan.entityTag.empty() && !file.Restart()) {
        PostCause(CauseKind::Disk, file.ErrorText());
        return {TryOutcome::Broke, diskError};
    }
    const std::uint64_t held = file.Size();
    platform::HttpOpenOptions options;
    options.keepContentCoding = true;
    if (held > 0) {
        options.rangeFrom = held;
        options.ifRange = plan.lastModified.empty() ? plan.entityTag : plan.lastModified;
    }
    std::unique_ptr<platform::HttpRequest> request =
        ready ? std::move(ready) : StartTransfer(nullptr, address, agent, nullptr, options);
    if (!request) {
        if (m_lStop.load() != 0) return {TryOutcome::StoppedOpening, {}};
        return {TryOutcome::Broke, OpenBreak()};
    }
    const std::uint32_t status = request->StatusCode();
    // A range past the end (the part was complete, or longer than the stream now is) is asked
    // for again whole.
    if (held > 0 && status == 416) {
        request.reset();
        if (!file.Restart()) {
            PostCause(CauseKind::Disk, file.ErrorText());
            return {TryOutcome::Broke, diskError};
        }
        return DownloadTry(address, agent, file, plan, start, nullptr);
    }
    // An error page is not the stream, whatever its body holds.
    if (!IsSuccess(status)) {
        PostCause(CauseKind::Server, HttpStatusText(status));
        return {TryOutcome::Broke, StatusBreak(*request)};
    }

    const std::string type = request->Header("Content-Type").value_or(std::string());
    const std::string lastModified = request->Header("Last-Modified").value_or(std::string());
    const std::string entityTag = StrongEntityTag(request->Header("ETag"));
    // Ranges and lengths of a compressed answer count its compressed bytes, not the file's.
    const std::optional<std::string> coding = request->Header("Content-Encoding");
    const bool compressed = IsCompressed(coding);
    const auto range = ParseContentRange(request->Header("Content-Range").value_or(std::string()));
    const auto announced = ParseLength(request->Header("Content-Length").value_or(std::string()));
    // Where this answer's bytes must end in the file; 0 when nothing says.
    std::uint64_t end = 0;
    const bool continuing = held > 0 && status == 206;
    if (continuing) {
        const bool continues = range && !compressed && range->first == held && plan.length > 0 &&
                               range->total == plan.length && lastModified == plan.lastModified &&
                               entityTag == plan.entityTag;
        // A piece of something else, of a stream that changed, or ranges in another form
        // (multipart/byteranges, which names none at the top): the whole is asked for again.
        if (!continues) {
            request.reset();
            if (!file.Restart()) {
                PostCause(CauseKind::Disk, file.ErrorText());
                return {TryOutcome::Broke, diskError};
            }
            return DownloadTry(address, agent, file, plan, start, nullptr);
        }
        end = range->last + 1;
        if (announced && *announced != end - range->first) {
            return restart("The server's answer is longer or shorter than the range it names");
        }
    }
    // An answer of another type (an error page that claims success) is no part of the stream;
    // the bytes held stay as they are.
    if (plan.contentType.empty()) {
        plan.contentType = type;
    } else if (!type.empty() && MediaType(type) != MediaType(plan.contentType)) {
        PostCause(CauseKind::Content, "The server sent " +
                                          MediaType(type).substr(0, kLongestTypeText) +
                                          " instead of the stream");
        return {TryOutcome::Broke, {platform::HttpFailure::Other, status, std::nullopt}};
    }
    if (!continuing) {
        std::uint64_t length = compressed ? 0 : announced.value_or(0);
        // A piece that nobody asked for is the stream only from its first byte on; the rest is
        // asked for as after a break.
        if (status == 206) {
            if (!range || range->first != 0 || compressed) {
                PostCause(CauseKind::Content,
                          "The server sent a part of the stream instead of the whole");
                return {TryOutcome::Broke, {platform::HttpFailure::Other, 0, std::nullopt}};
            }
            length = range->total;
            end = range->last + 1;
        } else {
            end = length;
        }
        // The whole body: what the file held goes, and this answer is what later tries continue.
        // Bytes decoded from a compressed answer cannot be continued: nothing counts them.
        if (held > 0 && !file.Restart()) {
            PostCause(CauseKind::Disk, file.ErrorText());
            return {TryOutcome::Broke, diskError};
        }
        plan.length = length;
        plan.lastModified = compressed ? std::string() : lastModified;
        plan.entityTag = compressed ? std::string() : entityTag;
    }
    std::unique_ptr<ContentDecoder> decoder;
    if (compressed) {
        decoder = ContentDecoder::For(*coding);
        if (!decoder) {
            PostCause(CauseKind::Content, "The server compressed the stream as " +
                                              ContentCoding(*coding).substr(0, kLongestTypeText) +
                                              ", which cannot be checked for its end");
            return {TryOutcome::Broke, {platform::HttpFailure::Other, 0, std::nullopt}};
        }
    }

    // Not a byte past where the answer or the stream ends reaches the file.
    bool overrun = false;
    const auto store = [&](const char* data, std::size_t size) {
        if (end > 0 && size > end - file.Size()) {
            overrun = true;
            return false;
        }
        return file.Write(data, size);
    };
    const ContentDecoder::Sink decoded = store;
    // The first bytes are shown at once, later ones when the interval has passed; whatever is
    // not yet shown is posted before the loop ends, ahead of the text that says why it ended.
    std::chrono::steady_clock::time_point nextProgress{};
    bool progressWaiting = false;
    const auto postProgress = [&] {
        PostDownloadProgress(file.Size(), static_cast<long long>(std::time(nullptr) - start));
        progressWaiting = false;
    };
    const auto postWaitingProgress = [&] {
        if (progressWaiting) postProgress();
    };
    // The body goes from the transport's own buffer to the file (decoded first, when compressed):
    // no copy of it is made on the way.
    ContentDecoder::Result stored = ContentDecoder::Result::Ok;
    const platform::HttpRequest::BodySink take = [&](const char* data, std::size_t size) {
        // Paid for piece by piece, as it arrives: the transport reads no further while a
        // download waits here, so a rate limit holds the network back and not just the average
        // (one read of the transport can bring many megabytes from a fast server).
        PayForDownload(size, m_lStop);
        stored = decoder ? decoder->Decode(data, size, decoded)
                         : (store(data, size) ? ContentDecoder::Result::Ok
                                              : ContentDecoder::Result::SinkFailed);
        progressWaiting = true;
        return stored == ContentDecoder::Result::Ok;
    };
    for (;;) {
        const std::ptrdiff_t count = request->Receive(take);
        if (count <= 0) postWaitingProgress();
        if (overrun) return restart("The server sent more than the range or the stream it names");
        if (stored == ContentDecoder::Result::BadData)
            return restart("The server's compressed stream is damaged");
        // A byte that cannot be stored ends the transfer now: reading on would only waste the
        // network for a file that is lost anyway.
        if (stored == ContentDecoder::Result::SinkFailed) {
            PostCause(CauseKind::Disk, file.ErrorText());
            return {TryOutcome::Broke, diskError};
        }
        if (count < 0) {
            PostCause(CauseKind::Connection, request->ErrorText());
            return {TryOutcome::Broke, {request->Failure(), 0, std::nullopt}};
        }
        if (count == 0) {
            if (m_lStop.load() != 0)
                return {TryOutcome::StoppedReading, {}};  // the Stop ended the read
            break;
        }
        if (m_lStop.load() != 0) {
            postProgress();
            return {TryOutcome::StoppedReading, {}};
        }
        if (const auto now = std::chrono::steady_clock::now(); now >= nextProgress) {
            postProgress();
            nextProgress = now + kProgressInterval;
        }
    }
    // A transport that reports no error for a connection closed early must not pass it as whole;
    // nor, when only the connection's end ends a compressed body, one that stops short of its end.
    const bool decodedShort = decoder && !decoder->Ended();
    if (decodedShort || (plan.length > 0 && file.Size() < plan.length)) {
        // A piece that ended where its server meant it to is no lost connection; the rest is
        // asked for like after one.
        if (status == 206 && !decodedShort) {
            PostCause(CauseKind::Content, "The server sent only a part of the stream");
            return {TryOutcome::Broke, {platform::HttpFailure::Other, status, std::nullopt}};
        }
        PostCause(CauseKind::Connection, "The connection closed before the whole stream arrived");
        return {TryOutcome::Broke, {platform::HttpFailure::Broken, 0, std::nullopt}};
    }
    return {TryOutcome::Complete, {}};
}

bool CWebGrab::WaitBeforeRetry(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto wait = std::chrono::duration<double, std::milli>(
        seconds * static_cast<double>(RetrySecond().count()));
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    while (m_lStop.load() == 0) {
        const Clock::time_point now = Clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(kStopCheckInterval, end - now));
    }
    return false;
}
