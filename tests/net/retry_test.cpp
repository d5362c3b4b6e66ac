// Downloads that break and are tried again, through the real grabber against the local site's
// fault modes: what is asked for on the wire (Range, If-Range), what lands in the file, and what
// the status line says. A second of waiting lasts 10 ms here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "net/retry_policy.h"
#include "net/web_grab.h"
#include "platform/file_system.h"
#include "platform/http.h"
#include "tests/support/closed_port.h"
#include "tests/support/request_header.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/body.h"
#include "tools/demosite/demosite.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using demosite::RecordedRequest;

constexpr const char* kLastModified = "Sat, 01 Mar 2025 12:00:00 GMT";
constexpr const char* kDownloadDone =
    "Download completed, Converting audio.. Please wait for a few minutes.";

std::vector<std::string> TakeTexts(CWebGrab& grab) {
    std::vector<std::string> texts;
    StatusEntry entry;
    while (grab.PopStatus(entry)) {
        if (entry.kind != StatusEntry::kProgress) texts.push_back(entry.text);
    }
    return texts;
}

std::vector<std::string> RetryTexts(const std::vector<std::string>& texts) {
    std::vector<std::string> retries;
    std::copy_if(
        texts.begin(), texts.end(), std::back_inserter(retries),
        [](const std::string& text) { return text.find(", retrying (") != std::string::npos; });
    return retries;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Synthetic(std::size_t size) {
    std::string bytes(size, '\0');
    demosite::FillSynthetic(0, bytes.data(), size);
    return bytes;
}

class RetryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Start());
        SetRetrySecond(10ms);
    }
    void TearDown() override {
        SetRetrySecond(1s);
        platform::SetHttpTimeouts({});
    }

    // Downloads target into a fresh file with the given number of retries.
    bool Download(const std::string& target, int retries) {
        platform::FileOutcome outcome;
        auto file = platform::OutputFile::CreateOrTruncate(path.string(), outcome);
        if (!file) return false;
        DownloadResume resume;
        resume.retries = retries;
        const bool result =
            grab.DownloadToFile(nullptr, site.BaseUrl() + target, *file, "Melodrift", &resume);
        texts = TakeTexts(grab);
        return result;
    }

    // The Range header of each request for the path of target, "(missing)" where none was sent.
    std::vector<std::string> RangesAsked(const std::string& path) const {
        std::vector<std::string> ranges;
        for (const auto& request : site.Requests()) {
            if (request.target.starts_with(path))
                ranges.push_back(testsupport::RequestHeader(request, "Range"));
        }
        return ranges;
    }

    demosite::Server site;
    testsupport::TempFolder temp;
    const fs::path path = temp.Path() / "stream.part";
    CWebGrab grab;
    std::vector<std::string> texts;
};

// Each retry asks for the rest and appends it only when the answer continues the file; a server
// that ignores Range sends the whole again, and the file starts over. Either way it is exact.
TEST_F(RetryTest, BrokenDownloadsResumeOrStartOverAndEndByteExact) {
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> ranges;      // what each request asked for
        std::vector<std::string> retryTexts;  // "" where the wait's jitter leaves the seconds open
    };
    const std::string bytes = "/bytes?size=300000";
    const Case cases[] = {
        {"reset once",
         bytes + "&reset=100000&fail_first=1",
         {"(missing)", "bytes=100000-"},
         {"Connection lost, retrying (1/5) in 1 s.."}},
        {"reset twice",
         bytes + "&reset=100000&fail_first=2",
         {"(missing)", "bytes=100000-", "bytes=200000-"},
         {"Connection lost, retrying (1/5) in 1 s..", "Connection lost, retrying (2/5) in 2 s.."}},
        {"Range ignored",
         bytes + "&reset=100000&fail_first=1&norange=1",
         {"(missing)", "bytes=100000-"},
         {"Connection lost, retrying (1/5) in 1 s.."}},
        {"stalled",
         bytes + "&stall=100000&fail_first=1",
         {"(missing)", "bytes=100000-"},
         {"Connection stalled, retrying (1/5) in 1 s.."}},
        {"503 Retry-After 1",
         bytes + "&status=503&retry_after=1&fail_first=1",
         {"(missing)", "(missing)"},
         {"Server busy (HTTP 503), retrying (1/5) in 1 s.."}},
        {"502",
         bytes + "&status=502&fail_first=1",
         {"(missing)", "(missing)"},
         {"Server error (HTTP 502), retrying (1/5) in 1 s.."}},
        {"429 Retry-After 30 is honoured",
         bytes + "&status=429&retry_after=30&fail_first=1",
         {"(missing)", "(missing)"},
         {"Server busy (HTTP 429), retrying (1/5) in 30 s.."}},
        {"a piece that ends short",
         bytes + "&partial=0-99999&fail_first=1",
         {"(missing)", "bytes=100000-"},
         {"Only a part of the stream came, retrying (1/5) in 1 s.."}},
        {"Retry-After 61 is not",
         bytes + "&status=408&retry_after=61&fail_first=1",
         {"(missing)", "(missing)"},
         {"Server timed out (HTTP 408), retrying (1/5) in 1 s.."}},
    };
    platform::SetHttpTimeouts({.stall = 300ms});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        EXPECT_TRUE(Download(c.target, kDefaultRetries));
        EXPECT_TRUE(Contents(path) == Synthetic(300000)) << fs::file_size(path);
        EXPECT_EQ(RangesAsked("/bytes"), c.ranges);
        EXPECT_EQ(RetryTexts(texts), c.retryTexts);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), kDownloadDone);
        // A retry that continues the file names the validator its bytes came with.
        for (const auto& request : site.Requests()) {
            if (testsupport::RequestHeader(request, "Range") != "(missing)") {
                EXPECT_EQ(testsupport::RequestHeader(request, "If-Range"), kLastModified);
            }
        }
    }
}

// Breaks that no wait mends end the download at once with their cause; passing ones end it once
// the retries are spent, the file holding exactly what arrived.
TEST_F(RetryTest, LastingBreaksAndSpentRetriesFail) {
    struct Case {
        const char* name;
        std::string url;
        int retries;
        std::size_t requests;
        std::vector<std::string> retryTexts;  // of the first two retries at most
        std::string cause;                    // the last status text
        std::size_t fileBytes;
    };
    const int closed = testsupport::ClosedLoopbackPort();
    ASSERT_GT(closed, 0);
    const Case cases[] = {
        {"404",
         site.BaseUrl() + "/bytes?size=5000&status=404",
         5,
         1,
         {},
         "The server answered with HTTP status 404",
         0},
        {"403",
         site.BaseUrl() + "/bytes?size=5000&status=403",
         5,
         1,
         {},
         "The server answered with HTTP status 403",
         0},
        {"no retries asked",
         site.BaseUrl() + "/bytes?size=5000&status=503",
         0,
         1,
         {},
         "The server answered with HTTP status 503",
         0},
        {"reset every time",
         site.BaseUrl() + "/bytes?size=300000&reset=1000",
         2,
         3,
         {"Connection lost, retrying (1/2) in 1 s..", "Connection lost, retrying (2/2) in 2 s.."},
         "",
         3000},
        {"nobody listens",
         "http://127.0.0.1:" + std::to_string(closed) + "/bytes?size=10",
         1,
         0,
         {"Cannot reach the server, retrying (1/1) in 1 s.."},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        platform::FileOutcome outcome;
        auto file = platform::OutputFile::CreateOrTruncate(path.string(), outcome);
        ASSERT_TRUE(file);
        DownloadResume resume;
        resume.retries = c.retries;
        EXPECT_FALSE(grab.DownloadToFile(nullptr, c.url, *file, "Melodrift", &resume));
        texts = TakeTexts(grab);
        EXPECT_EQ(site.Requests().size(), c.requests);
        std::vector<std::string> retries = RetryTexts(texts);
        if (retries.size() > c.retryTexts.size()) retries.resize(c.retryTexts.size());
        EXPECT_EQ(retries, c.retryTexts);
        EXPECT_EQ(RetryTexts(texts).size(),
                  c.retryTexts.empty() ? 0u : static_cast<std::size_t>(c.retries));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().find(", retrying ("), std::string::npos) << texts.back();
        if (!c.cause.empty()) {
            EXPECT_EQ(texts.back(), c.cause);
        }
        EXPECT_TRUE(Contents(path) == Synthetic(c.fileBytes)) << fs::file_size(path);
    }
}

// An answer that is not the rest of the stream never passes for it: bytes compressed unasked are
// saved decoded, a piece nobody asked for counts only as the stream's start, and an error page
// that claims success after a break ends the download, the bytes before it kept.
TEST_F(RetryTest, AnswersThatAreNotTheStreamAreNeverSavedAsIt) {
    struct Case {
        const char* name;
        std::string query;
        bool result;
        std::size_t fileBytes;  // the file holds exactly this start of the stream
        std::string lastText;
    };
    const Case cases[] = {
        {"gzip unasked", "&encoding=gzip", true, 300000, kDownloadDone},
        {"deflate unasked", "&encoding=deflate", true, 300000, kDownloadDone},
        // The retry's range counts compressed bytes: the whole is asked for again.
        {"gzip, broken, then a compressed range", "&encoding=gzip&reset=2000&fail_first=1", true,
         300000, kDownloadDone},
        {"the whole as a piece", "&partial=0-299999", true, 300000, kDownloadDone},
        // Each retry asks for the rest and gets the same start again: it starts over each time.
        {"only the start as a piece", "&partial=0-999", false, 1000,
         "The server sent only a part of the stream"},
        {"a piece from the middle", "&partial=1000-299999", false, 0,
         "The server sent a part of the stream instead of the whole"},
        {"an error page after a break", "&reset=100000&fail_first=1&html_after=1", false, 100000,
         "The server sent text/html instead of the stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        EXPECT_EQ(Download("/bytes?size=300000" + c.query, kDefaultRetries), c.result);
        EXPECT_TRUE(Contents(path) == Synthetic(c.fileBytes)) << fs::file_size(path);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.lastText);
    }
}

// A continuing answer brings exactly the range it names. One that brings more (past its range,
// counted or close-delimited, or the whole stream under a range) is a broken answer: nothing past
// the range reaches the file, the file starts over and ends byte-exact from a whole answer.
// Ranges in another form (multipart/byteranges) are asked for again whole at once.
TEST_F(RetryTest, AContinuingAnswerBringsExactlyItsRange) {
    struct Case {
        const char* name;
        std::string lie;
        std::vector<std::string> ranges;
        std::vector<std::string> retryTexts;
    };
    const std::vector<std::string> startedOver{"(missing)", "bytes=100000-", "(missing)"};
    const std::vector<std::string> brokenThenStartedOver{
        "Connection lost, retrying (1/5) in 1 s..",
        "Broken answer, starting over, retrying (2/5) in 2 s.."};
    const Case cases[] = {
        {"one byte past the range", "&extra=1", startedOver, brokenThenStartedOver},
        {"5000 bytes past the range", "&extra=5000", startedOver, brokenThenStartedOver},
        {"close-delimited past the range", "&closed=206&extra=7000", startedOver,
         brokenThenStartedOver},
        {"the whole stream under a range", "&whole=1", startedOver, brokenThenStartedOver},
        {"the whole stream under a range, close-delimited", "&whole=1&closed=206", startedOver,
         brokenThenStartedOver},
        {"multipart/byteranges",
         "&multipart=1",
         startedOver,
         {"Connection lost, retrying (1/5) in 1 s.."}},
        {"close-delimited, exactly the range",
         "&closed=206",
         {"(missing)", "bytes=100000-"},
         {"Connection lost, retrying (1/5) in 1 s.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        EXPECT_TRUE(
            Download("/bytes?size=300000&reset=100000&fail_first=1" + c.lie, kDefaultRetries));
        EXPECT_TRUE(Contents(path) == Synthetic(300000)) << fs::file_size(path);
        EXPECT_EQ(RangesAsked("/bytes"), c.ranges);
        EXPECT_EQ(RetryTexts(texts), c.retryTexts);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), kDownloadDone);
    }
    // With no retry left, the lie fails the download and leaves none of its bytes.
    site.ClearRecord();
    EXPECT_FALSE(Download("/bytes?size=300000&reset=100000&fail_first=1&extra=1", 1));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(texts.back(), "The server's answer is longer or shorter than the range it names");
}

// Bytes of one answer are continued only when a validator vouches that the next answer is of
// the same stream: the Last-Modified, else a strong ETag, sent as If-Range. A weak ETag or none
// vouches for nothing: the retry asks for the whole, so a stream that changed between the tries
// never makes a patchwork.
TEST_F(RetryTest, OnlyAValidatorLetsARetryContinueTheFile) {
    struct Validator {
        const char* name;
        std::string query;
        std::string ifRange;  // "" where the retry asks for the whole
    };
    const Validator validators[] = {
        {"Last-Modified only", "", kLastModified},
        {"strong ETag only", "&nolastmod=1&etag=%22v1%22", "\"v1\""},
        {"weak ETag only", "&nolastmod=1&etag=W%2F%22v1%22", ""},
        {"no validator", "&nolastmod=1", ""},
    };
    std::string changed(300000, '\0');
    demosite::ChangedBody(demosite::SyntheticBody(changed.size()))
        .read(0, changed.data(), changed.size());
    for (const Validator& validator : validators) {
        for (const bool streamChanges : {false, true}) {
            SCOPED_TRACE(std::string(validator.name) +
                         (streamChanges ? ", stream changed" : ", same stream"));
            site.ClearRecord();
            const std::string change = streamChanges ? "&change_after=1" : "";
            EXPECT_TRUE(
                Download("/bytes?size=300000&reset=100000&fail_first=1" + validator.query + change,
                         kDefaultRetries));
            EXPECT_TRUE(Contents(path) == (streamChanges ? changed : Synthetic(300000)))
                << fs::file_size(path);
            const std::vector<RecordedRequest> requests = site.Requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(testsupport::RequestHeader(requests[1], "If-Range"),
                      validator.ifRange.empty() ? "(missing)" : validator.ifRange);
            EXPECT_EQ(testsupport::RequestHeader(requests[1], "Range"),
                      validator.ifRange.empty() ? "(missing)" : "bytes=100000-");
        }
    }
}

// A compressed stream is whole only when its decoder reached the coded stream's end. Cut short
// where only the connection's end ends it, it is a lost connection: tried again whole (nothing
// counts its bytes for a range), or, with no retry left, a failure.
TEST_F(RetryTest, ACompressedStreamCutShortIsNeverWhole) {
    struct Case {
        const char* name;
        std::string query;
    };
    const std::uint64_t gzipSize =
        demosite::EncodedBody(demosite::SyntheticBody(300000), "gzip").size;
    const std::uint64_t deflateSize =
        demosite::EncodedBody(demosite::SyntheticBody(300000), "deflate").size;
    const Case cases[] = {
        {"gzip cut early", "&encoding=gzip&reset=2000"},
        {"gzip cut within its trailer", "&encoding=gzip&reset=" + std::to_string(gzipSize - 4)},
        {"deflate cut early", "&encoding=deflate&reset=2000"},
        {"deflate cut before its checksum",
         "&encoding=deflate&reset=" + std::to_string(deflateSize - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        const std::string target = "/bytes?size=300000&closed=1" + c.query;
        EXPECT_TRUE(Download(target + "&fail_first=1", kDefaultRetries));
        EXPECT_TRUE(Contents(path) == Synthetic(300000)) << fs::file_size(path);
        EXPECT_EQ(RangesAsked("/bytes"), (std::vector<std::string>{"(missing)", "(missing)"}));
        EXPECT_EQ(RetryTexts(texts),
                  std::vector<std::string>{"Connection lost, retrying (1/5) in 1 s.."});

        EXPECT_FALSE(Download(target, 0));
        EXPECT_TRUE(Contents(path) == Synthetic(fs::file_size(path)));  // what was decoded, no more
        EXPECT_EQ(texts.back(), "The connection closed before the whole stream arrived");
    }
    // Whole, close-delimited: complete.
    EXPECT_TRUE(Download("/bytes?size=300000&closed=1&encoding=gzip", 0));
    EXPECT_TRUE(Contents(path) == Synthetic(300000)) << fs::file_size(path);
}

// A disk that takes no byte is no passing cause: one request, the system's text, no retry.
TEST_F(RetryTest, DiskErrorIsNotRetried) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    platform::FileOutcome outcome;
    auto file = platform::OutputFile::CreateOrTruncate("/dev/full", outcome);
    ASSERT_TRUE(file);
    DownloadResume resume;
    resume.retries = kDefaultRetries;
    EXPECT_FALSE(grab.DownloadToFile(nullptr, site.BaseUrl() + "/bytes?size=3000000", *file,
                                     "Melodrift", &resume));
    texts = TakeTexts(grab);
    EXPECT_EQ(site.Requests().size(), 1u);
    EXPECT_TRUE(RetryTexts(texts).empty());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "No space left on device");
}

// The first requests of a job, the page fetch and the header query, are tried again after a
// passing break as a download is, with the same status texts; a lasting one is not, and the
// answer of the last try is taken as it is.
TEST_F(RetryTest, PageFetchAndHeaderQueryAreTriedAgain) {
    enum Request { Page, Headers };
    struct Case {
        const char* name;
        Request request;
        std::string target;
        int retries;
        bool result;
        std::size_t requests;
        std::vector<std::string> retryTexts;
    };
    const std::string page = "/page?size=100000";
    const std::string stream = "/bytes?size=5000";
    const Case cases[] = {
        {"page: 503 with Retry-After",
         Page,
         page + "&status=503&retry_after=1&fail_first=1",
         3,
         true,
         2,
         {"Server busy (HTTP 503), retrying (1/3) in 1 s.."}},
        {"page: closed without an answer",
         Page,
         page + "&drop=1&fail_first=1",
         3,
         true,
         2,
         {"Connection lost, retrying (1/3) in 1 s.."}},
        {"page: reset twice in the body",
         Page,
         page + "&reset=50000&fail_first=2",
         3,
         true,
         3,
         {"Connection lost, retrying (1/3) in 1 s..", "Connection lost, retrying (2/3) in 2 s.."}},
        {"page: no answer in time",
         Page,
         page + "&hang=1&fail_first=1",
         3,
         true,
         2,
         {"Connection stalled, retrying (1/3) in 1 s.."}},
        {"page: 404 is read as it is", Page, page + "&status=404", 3, true, 1, {}},
        {"page: 503 after the last retry is read as it is",
         Page,
         page + "&status=503",
         1,
         true,
         2,
         {"Server busy (HTTP 503), retrying (1/1) in 1 s.."}},
        {"headers: 503 with Retry-After",
         Headers,
         stream + "&status=503&retry_after=1&fail_first=1",
         3,
         true,
         2,
         {"Server busy (HTTP 503), retrying (1/3) in 1 s.."}},
        {"headers: closed without an answer",
         Headers,
         stream + "&drop=1&fail_first=1",
         3,
         true,
         2,
         {"Connection lost, retrying (1/3) in 1 s.."}},
        {"headers: no answer in time",
         Headers,
         stream + "&hang=1&fail_first=1",
         3,
         true,
         2,
         {"Connection stalled, retrying (1/3) in 1 s.."}},
        {"headers: 502 every time",
         Headers,
         stream + "&status=502&nolastmod=1",
         2,
         false,
         3,
         {"Server error (HTTP 502), retrying (1/2) in 1 s..",
          "Server error (HTTP 502), retrying (2/2) in 2 s.."}},
        {"headers: 404 is not tried again",
         Headers,
         stream + "&status=404&nolastmod=1",
         3,
         false,
         1,
         {}},
    };
    platform::SetHttpTimeouts({.stall = 300ms});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.ClearRecord();
        CWebGrab fresh;  // a connection of its own: none kept alive from the case before
        const std::string url = site.BaseUrl() + c.target;
        std::string body = "left over", lastModified, contentType;
        std::uint64_t length = 0;
        std::uint32_t status = 0;
        const bool result = c.request == Page
                                ? fresh.FetchPage(nullptr, url, body, c.retries)
                                : fresh.QueryHeaders(nullptr, url, lastModified, length,
                                                     contentType, status, c.retries);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(site.Requests().size(), c.requests);
        EXPECT_EQ(RetryTexts(TakeTexts(fresh)), c.retryTexts);
        if (c.request == Page) {
            EXPECT_EQ(body.size(), 100000u);
            EXPECT_NE(body.find("video_id"), std::string::npos);
        } else if (c.result) {
            EXPECT_EQ(length, 5000u);
            EXPECT_EQ(contentType, "application/octet-stream");
        }
    }
}

// A Stop while the grabber waits to try again ends the download, the page fetch or the header
// query at once, queuing nothing more.
TEST_F(RetryTest, StopDuringTheWaitEndsAtOnce) {
    SetRetrySecond(1s);  // a real 30 s wait, which only the Stop can cut short
    for (const char* operation : {"download", "page", "headers"}) {
        SCOPED_TRACE(operation);
        site.ClearRecord();
        grab.m_lStop = 0;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done && site.Requests().empty()) std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(200ms);
            grab.m_lStop = 1;
        });
        const std::string target = "/bytes?size=5000&status=503&retry_after=30";
        const auto started = std::chrono::steady_clock::now();
        bool result = false;
        if (operation == std::string("download")) {
            result = Download(target, kDefaultRetries);
        } else {
            std::string page = "left over", lastModified, contentType;
            std::uint64_t length = 0;
            std::uint32_t status = 0;
            result = operation == std::string("page")
                         ? grab.FetchPage(nullptr, site.BaseUrl() + target, page, kDefaultRetries)
                         : grab.QueryHeaders(nullptr, site.BaseUrl() + target, lastModified, length,
                                             contentType, status, kDefaultRetries);
            EXPECT_TRUE(page.empty() || operation != std::string("page"));
            texts = TakeTexts(grab);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        done = true;
        stopper.join();
        EXPECT_FALSE(result);
        EXPECT_LT(took, 20s);
        EXPECT_EQ(site.Requests().size(), 1u);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Server busy (HTTP 503), retrying (1/5) in 30 s..");
    }
}

TEST(RetryPolicy, WaitsDoubleWithJitterAndHonourShortRetryAfter) {
    struct Case {
        int retry;
        std::optional<long long> retryAfter;
        double jitter;
        double seconds;
    };
    for (const Case& c :
         {Case{1, {}, 1.0, 1}, Case{2, {}, 1.0, 2}, Case{3, {}, 1.0, 4}, Case{4, {}, 1.0, 8},
          Case{5, {}, 1.0, 16}, Case{9, {}, 1.0, 16}, Case{1, {}, 0.8, 0.8}, Case{5, {}, 1.2, 19.2},
          Case{3, {}, 5.0, 4.8}, Case{1, 0, 1.0, 0}, Case{1, 60, 1.2, 60}, Case{2, 61, 1.0, 2}}) {
        EXPECT_DOUBLE_EQ(RetryWaitSeconds(c.retry, c.retryAfter, c.jitter), c.seconds) << c.retry;
    }
    for (int i = 0; i < 1000; ++i) {
        const double jitter = DrawJitter();
        ASSERT_GE(jitter, 0.8);
        ASSERT_LE(jitter, 1.2);
    }
}

TEST(RetryPolicy, ParsesRetryAfterAndContentRange) {
    const std::time_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct AfterCase {
        const char* value;
        std::optional<long long> seconds;
    };
    for (const AfterCase& c :
         {AfterCase{"1", 1}, AfterCase{" 120 ", 120},
          AfterCase{"Sun, 06 Nov 1994 08:50:07 GMT", 30},
          AfterCase{"Sun, 06 Nov 1994 08:49:00 GMT", 0},
          AfterCase{"Thu, 01 Jan 1970 00:00:00 GMT", 0}, AfterCase{"-5", std::nullopt},
          AfterCase{"1.5", std::nullopt}, AfterCase{"", std::nullopt},
          AfterCase{"Sun, 06 Xyz 1994 08:50:07 GMT", std::nullopt},
          AfterCase{"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt}}) {
        EXPECT_EQ(ParseRetryAfter(c.value, now), c.seconds) << c.value;
    }
    struct RangeCase {
        const char* value;
        bool valid;
        std::uint64_t first, total;
    };
    for (const RangeCase& c :
         {RangeCase{"bytes 100-299/300", true, 100, 300}, RangeCase{"bytes 0-0/1", true, 0, 1},
          RangeCase{"bytes 100-299/*", false, 0, 0}, RangeCase{"bytes 100-300/300", false, 0, 0},
          RangeCase{"bytes 200-100/300", false, 0, 0}, RangeCase{"items 1-2/3", false, 0, 0},
          RangeCase{"bytes */300", false, 0, 0}, RangeCase{"bytes 1-2/3/4", false, 0, 0}}) {
        const auto range = ParseContentRange(c.value);
        EXPECT_EQ(range.has_value(), c.valid) << c.value;
        if (range && c.valid) {
            EXPECT_EQ(range->first, c.first) << c.value;
            EXPECT_EQ(range->total, c.total) << c.value;
        }
    }
}

}  // namespace
