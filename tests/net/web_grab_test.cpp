// The grabber against the local video site over real HTTP on loopback.
#include "net/web_grab.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "tests/net/draining_window.h"
#include "tests/support/closed_port.h"
#include "tests/support/request_header.h"
#include "tests/support/temp_folder.h"
#include "tools/demosite/demosite.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDownloadStart = "Analysis completed successfully. Now start downloading..";
constexpr const char* kDownloadDone =
    "Download completed, Converting audio.. Please wait for a few minutes.";
constexpr const char* kPageStart = "Analyse the video page, please wait..";

std::vector<StatusEntry> TakeAll(CWebGrab& grab) {
    std::vector<StatusEntry> entries;
    StatusEntry entry;
    while (grab.PopStatus(entry)) entries.push_back(entry);
    return entries;
}

std::vector<std::string> Texts(const std::vector<StatusEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
}

std::string Synthetic(std::size_t size) {
    std::string bytes(size, '\0');
    demosite::FillSynthetic(0, bytes.data(), size);
    return bytes;
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for the wall clock's next second, so that a short transfer starts early in a second.
void WaitForNextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class WebGrabTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start()); }
    void TearDown() override { platform::SetHttpTimeouts({}); }

    std::string Url(const std::string& target) const { return site.BaseUrl() + target; }

    demosite::Server site;
    testsupport::TempFolder temp;
    const fs::path folder = temp.Path();
    CWebGrab grab;
};

TEST_F(WebGrabTest, EmptyBodies) {
    std::string page = "left over";
    EXPECT_TRUE(grab.FetchPage(nullptr, Url("/bytes?size=0"), page));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(Texts(TakeAll(grab)), std::vector<std::string>{kPageStart});

    const fs::path file = folder / "empty.bin";
    EXPECT_TRUE(grab.DownloadToFile(nullptr, Url("/bytes?size=0"), file.string(), "Melodrift"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(Texts(TakeAll(grab)), (std::vector<std::string>{kDownloadStart, kDownloadDone}));
}

TEST_F(WebGrabTest, PageBytesComeBackExactlyAsSent) {
    // Not UTF-8, with a zero byte and a stray continuation byte.
    const std::string hex = "3c703eff00fe80c3283c2f703e";
    std::string expected;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        expected.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    std::string page;
    ASSERT_TRUE(grab.FetchPage(nullptr, Url("/raw?hex=" + hex), page));
    EXPECT_EQ(page, expected);
}

// Compression is never offered, and what a server compresses anyway arrives decoded: the page as
// sent, the stream saved as itself, never as the compressed bytes.
TEST_F(WebGrabTest, CompressedAnswersArriveDecoded) {
    std::string plain;
    ASSERT_TRUE(grab.FetchPage(nullptr, Url("/page?size=20000"), plain));
    for (const char* coding : {"gzip", "deflate"}) {
        SCOPED_TRACE(coding);
        site.ClearRecord();
        std::string page;
        ASSERT_TRUE(
            grab.FetchPage(nullptr, Url(std::string("/page?size=20000&encoding=") + coding), page));
        EXPECT_EQ(page, plain);
        const fs::path file = folder / "stream.bin";
        ASSERT_TRUE(grab.DownloadToFile(nullptr,
                                        Url(std::string("/bytes?size=300000&encoding=") + coding),
                                        file.string(), "Melodrift"));
        EXPECT_TRUE(FileBytes(file) == Synthetic(300000)) << fs::file_size(file);
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests)
            EXPECT_EQ(testsupport::RequestHeader(request, "Accept-Encoding"), "(missing)");
    }
}

TEST_F(WebGrabTest, LargePageReadInChunksOfAtMost4095Bytes) {
    std::string page;
    ASSERT_TRUE(grab.FetchPage(nullptr, Url("/page?size=100000"), page));
    EXPECT_EQ(page.size(), 100000u);
    EXPECT_NE(page.find("video_id"), std::string::npos);
    const auto entries = TakeAll(grab);
    ASSERT_GE(entries.size(), 1u + 100000 / 4095 + 1);  // one text per chunk, all kept
    std::uint64_t previous = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        unsigned long long total = 0;
        ASSERT_EQ(std::sscanf(entries[i].text.c_str(), "Analyse the video page..  Read %llu Bytes",
                              &total),
                  1)
            << entries[i].text;
        EXPECT_GT(total, previous);
        EXPECT_LE(total - previous, 4095u);
        previous = total;
    }
    EXPECT_EQ(previous, 100000u);
}

// The byte-count forms while the first clock second runs, the speed forms after it.
TEST_F(WebGrabTest, TextFormsFollowTheClock) {
    DrainingWindow window;
    WaitForNextSecond();
    std::string page;
    ASSERT_TRUE(grab.FetchPage(&window, Url("/page?size=60000&rate=30000"), page));
    const fs::path file = folder / "slow.bin";
    WaitForNextSecond();
    ASSERT_TRUE(grab.DownloadToFile(&window, Url("/bytes?size=60000&rate=30000"), file.string(),
                                    "Melodrift"));
    window.WaitIdle();
    const auto entries = window.Entries();

    bool pageBytes = false, pageSpeed = false, downBytes = false, downSpeed = false;
    bool sawSpeed = false;
    for (const auto& entry : entries) {
        const std::string& text = entry.text;
        if (text.starts_with("Analyse the video page..  Read ")) {
            const bool speed = text.ends_with(" KB/s)");
            (speed ? pageSpeed : pageBytes) = true;
        } else if (text.starts_with("Downloading..   Read ")) {
            EXPECT_EQ(entry.kind, 1);
            if (text.ends_with(" Bytes")) {
                EXPECT_EQ(text, "Downloading..   Read " + std::to_string(entry.bytes) + " Bytes");
                EXPECT_FALSE(sawSpeed) << "byte count after a speed form: " << text;
                downBytes = true;
            } else {
                char expected[64];
                std::snprintf(expected, sizeof expected, "Downloading..   Read %.1f KBytes (",
                              static_cast<double>(entry.bytes) / 1024.0);
                EXPECT_TRUE(text.starts_with(expected)) << text;
                EXPECT_TRUE(text.ends_with(" KB/s)")) << text;
                sawSpeed = downSpeed = true;
            }
        } else if (text == kDownloadStart) {
            sawSpeed = false;
        }
    }
    EXPECT_TRUE(pageBytes);
    EXPECT_TRUE(pageSpeed);
    EXPECT_TRUE(downBytes);
    EXPECT_TRUE(downSpeed);
    EXPECT_EQ(entries.back().text, kDownloadDone);
}

TEST_F(WebGrabTest, MegabyteBoundary) {
    const struct {
        std::uint64_t size;
        const char* shown;
    } cases[] = {
        {1048576, "Downloading..   Read 1.0 MBytes ("},
        {1048575, "Downloading..   Read 1024.0 KBytes ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path file = folder / "boundary.bin";
        // Slow enough that the last chunk arrives after the first clock second.
        ASSERT_TRUE(grab.DownloadToFile(
            nullptr, Url("/bytes?size=" + std::to_string(c.size) + "&rate=700000"), file.string(),
            "Melodrift"));
        EXPECT_EQ(fs::file_size(file), c.size);
        const auto entries = TakeAll(grab);
        ASSERT_GE(entries.size(), 3u);
        const StatusEntry& last = entries[entries.size() - 2];
        EXPECT_EQ(last.kind, 1);
        EXPECT_EQ(last.bytes, c.size);
        EXPECT_TRUE(last.text.starts_with(c.shown)) << last.text;
    }
}

// Progress is not posted for every piece, yet the last figure always names every byte the file
// holds, ahead of whatever text ends the download: fast, decoded, or cut short.
TEST_F(WebGrabTest, LastProgressNamesTheWholeFile) {
    const struct {
        const char* query;
        bool succeeds;
    } cases[] = {
        {"/bytes?size=20000000", true},
        {"/bytes?size=3000000&encoding=gzip", true},
        {"/bytes?size=3000000&reset=2500000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const fs::path file = folder / "whole.bin";
        EXPECT_EQ(grab.DownloadToFile(nullptr, Url(c.query), file.string(), "Melodrift"),
                  c.succeeds);
        const auto entries = TakeAll(grab);
        ASSERT_GE(entries.size(), 3u);
        const StatusEntry& last = entries[entries.size() - 2];
        EXPECT_EQ(last.kind, 1);
        EXPECT_EQ(last.bytes, fs::file_size(file));
        EXPECT_GT(last.bytes, 0u);
        fs::remove(file);
    }
}

// A Stop that comes first ends the transfer before anything is asked of the server.
TEST_F(WebGrabTest, StopBeforeTheTransferOpensNothing) {
    grab.m_lStop = 1;
    const fs::path file = folder / "stopped.bin";
    EXPECT_FALSE(
        grab.DownloadToFile(nullptr, Url("/bytes?size=1000000"), file.string(), "Melodrift"));
    EXPECT_EQ(grab.m_lStop.load(), 1);
    EXPECT_EQ(Texts(TakeAll(grab)), std::vector<std::string>{kDownloadStart});

    std::string page = "left over";
    EXPECT_FALSE(grab.FetchPage(nullptr, Url("/page?size=100000"), page));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(Texts(TakeAll(grab)), std::vector<std::string>{kPageStart});
    EXPECT_TRUE(site.Requests().empty());
}

// A page may be as long as 32 MiB; one byte more is a failed fetch, and nothing of it is kept.
// Sent without a length, as an endless page would be.
TEST_F(WebGrabTest, PageLongerThan32MiBIsAFailedFetch) {
    constexpr std::size_t kCap = 32 * 1024 * 1024;
    std::string page;
    EXPECT_TRUE(
        grab.FetchPage(nullptr, Url("/page?nolength=1&size=" + std::to_string(kCap)), page));
    EXPECT_EQ(page.size(), kCap);
    TakeAll(grab);

    EXPECT_FALSE(
        grab.FetchPage(nullptr, Url("/page?nolength=1&size=" + std::to_string(kCap + 1)), page));
    EXPECT_TRUE(page.empty());
    const auto texts = Texts(TakeAll(grab));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "The video page is larger than 32 MB.");
}

// The 32 MiB count the page's own bytes as they arrive, also when a server compresses them
// unasked: a page of 32 MiB passes however it came, and a small answer that decodes to far more
// (a compression bomb) ends at the limit with the limit's text, holding nothing.
TEST_F(WebGrabTest, CompressedPagesCountTheirDecodedBytes) {
    constexpr std::uint64_t kCap = 32 * 1024 * 1024;
    struct Case {
        const char* coding;
        std::uint64_t size;
        bool result;
    };
    std::vector<Case> cases = {
        {"gzip", kCap, true}, {"gzip", kCap + 1, false}, {"deflate", 256 * kCap / 32, false}};
    // brotli only where this libcurl decodes it; without it, no such answer is ever decoded here.
    if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_BROTLI) {
        cases.insert(
            cases.end(),
            {{"br", kCap, true}, {"br", kCap + 1, false}, {"br", 1024 * kCap / 32, false}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coding) + " " + std::to_string(c.size));
        std::string page = "left over";
        EXPECT_EQ(grab.FetchPage(
                      nullptr,
                      Url("/page?size=" + std::to_string(c.size) + "&encoding=" + c.coding), page),
                  c.result);
        EXPECT_EQ(page.size(), c.result ? c.size : 0u);
        const auto texts = Texts(TakeAll(grab));
        ASSERT_FALSE(texts.empty());
        if (!c.result) {
            EXPECT_EQ(texts.back(), "The video page is larger than 32 MB.");
        }
    }
}

TEST_F(WebGrabTest, StopDuringTheTransfer) {
    std::uint64_t bytesAtStop = 0;
    DrainingWindow window([&](CWebGrab& owner, const StatusEntry& entry) {
        if (entry.kind == 1 && entry.bytes >= 20000 && owner.m_lStop.exchange(1) == 0) {
            bytesAtStop = entry.bytes;
        }
    });
    const fs::path file = folder / "stopped.bin";
    EXPECT_TRUE(grab.DownloadToFile(&window, Url("/bytes?size=1000000&rate=100000"), file.string(),
                                    "Melodrift"));
    window.WaitIdle();
    EXPECT_EQ(grab.m_lStop.load(), 1);
    const auto entries = window.Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, kDownloadDone);
    const auto size = fs::file_size(file);
    EXPECT_GE(size, bytesAtStop);
    EXPECT_LT(size, 1000000u);
    EXPECT_LE(size, bytesAtStop + 20000u);  // a few chunks at most: the flag is seen per chunk
}

// An error page is not the stream: the download fails, names the status and saves nothing of
// the page. A page fetch still reads it, for the analysis to judge.
TEST_F(WebGrabTest, DownloadSavesOnlyASuccessfulAnswer) {
    const struct {
        const char* query;
        bool result;
        std::uintmax_t size;
        const char* cause;  // the last status entry on failure
    } cases[] = {
        {"/bytes?size=5000&status=403&type=text%2Fhtml", false, 0,
         "The server answered with HTTP status 403"},
        {"/bytes?size=5000&status=404", false, 0, "The server answered with HTTP status 404"},
        {"/bytes?size=5000&status=500", false, 0, "The server answered with HTTP status 500"},
        {"/bytes?size=5000&status=302", false, 0, "The server answered with HTTP status 302"},
        {"/bytes?size=5000&status=203", true, 5000, kDownloadDone},
        {"/bytes?size=5000&status=299", true, 5000, kDownloadDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const fs::path file = folder / "error.bin";
        EXPECT_EQ(grab.DownloadToFile(nullptr, Url(c.query), file.string(), "Melodrift"), c.result);
        EXPECT_EQ(fs::file_size(file), c.size);
        const auto entries = TakeAll(grab);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().text, c.cause);
        std::string page;
        EXPECT_TRUE(grab.FetchPage(nullptr, Url(c.query), page));
        EXPECT_EQ(page.size(), 5000u);
    }
}

TEST_F(WebGrabTest, QueryHeaders) {
    const struct {
        const char* query;
        bool result;
        std::uint32_t status;  // only read when a header is missing
        bool hasLastModified;
        std::uint64_t length;
        const char* type;
    } cases[] = {
        {"/bytes?size=1234", true, 0, true, 1234, "application/octet-stream"},
        {"/bytes?size=1234&status=404", true, 0, true, 1234, "application/octet-stream"},
        {"/bytes?size=1234&nolastmod=1", true, 200, false, 1234, "application/octet-stream"},
        {"/bytes?size=1234&nolastmod=1&status=404", false, 404, false, 0, ""},
        {"/bytes?size=1234&nolength=1", true, 200, true, 0, "application/octet-stream"},
        {"/bytes?size=1234&nolength=1&status=403", false, 403, true, 0, ""},
        {"/bytes?size=1234&notype=1", true, 200, true, 1234, ""},
        {"/bytes?size=1234&notype=1&status=403", false, 403, true, 1234, ""},
        {"/bytes?size=1234&type=audio%2Fmpeg&redirect=1", true, 0, true, 1234, "audio/mpeg"},
        // Compressed unasked: its length counts the compressed bytes, so the stream's is unknown.
        {"/bytes?size=1234&encoding=gzip", true, 0, true, 0, "application/octet-stream"},
        // Headers in, body never: the query does not wait for the body.
        {"/bytes?size=1234&stall=0", true, 0, true, 1234, "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::string lastModified = "x", contentType = "x";
        std::uint64_t contentLength = 7;
        std::uint32_t statusCode = 7;
        EXPECT_EQ(grab.QueryHeaders(nullptr, Url(c.query), lastModified, contentLength, contentType,
                                    statusCode),
                  c.result);
        EXPECT_EQ(statusCode, c.status);
        EXPECT_EQ(!lastModified.empty(), c.hasLastModified);
        if (c.result) {
            EXPECT_EQ(contentLength, c.length);
            EXPECT_EQ(contentType, c.type);
        }
        // A query queues nothing of its own but the status that failed it.
        const std::vector<std::string> expected =
            c.result ? std::vector<std::string>{}
                     : std::vector<std::string>{"The server answered with HTTP status " +
                                                std::to_string(c.status)};
        EXPECT_EQ(Texts(TakeAll(grab)), expected);
    }
}

TEST_F(WebGrabTest, NullWindowKeepsTheEarlierOne) {
    DrainingWindow window;
    std::string page;
    ASSERT_TRUE(grab.FetchPage(&window, Url("/bytes?size=10"), page));
    ASSERT_TRUE(grab.FetchPage(nullptr, Url("/bytes?size=20"), page));
    EXPECT_EQ(grab.m_hNotifyWnd.load(), &window);
    window.WaitIdle();
    const auto texts = Texts(window.Entries());
    ASSERT_FALSE(texts.empty());
    // The second transfer reached the earlier window; whether a clock second began during it
    // decides only whether a speed follows the count.
    EXPECT_TRUE(texts.back().starts_with("Analyse the video page..  Read 20 Bytes"))
        << texts.back();
    grab.m_hNotifyWnd = nullptr;
}

TEST_F(WebGrabTest, SessionAndConnectionReusedAcrossTransfers) {
    const fs::path file = folder / "one.bin";
    ASSERT_TRUE(
        grab.DownloadToFile(nullptr, Url("/bytes?size=300000"), file.string(), "Melodrift"));
    const platform::HttpSession* session = grab.m_pSession.get();
    ASSERT_NE(session, nullptr);
    std::string page;
    ASSERT_TRUE(grab.FetchPage(nullptr, Url("/page?size=5000"), page));
    ASSERT_TRUE(grab.DownloadToFile(nullptr, Url("/bytes?size=300000"), file.string(), "Other"));
    EXPECT_EQ(grab.m_pSession.get(), session);
    EXPECT_EQ(site.ConnectionCount(), 1);

    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        std::string agent;
        for (const auto& [name, value] : request.headers) {
            if (name == "User-Agent") agent = value;
            EXPECT_NE(name, "Accept-Encoding");
        }
        EXPECT_EQ(agent, "Melodrift");  // the agent of the session's first transfer holds
    }
}

// Jobs on several pool grabbers at once, one window taking every grabber's entries.
TEST_F(WebGrabTest, PoolGrabbersDownloadSideBySide) {
    constexpr int kJobs = 12;
    constexpr std::uint64_t kSize = 1536 * 1024;
    DrainingWindow window;
    std::vector<std::thread> jobs;
    std::vector<char> results(kJobs, 0);
    for (int i = 0; i < kJobs; ++i) {
        jobs.emplace_back([&, i] {
            CWebGrab& grab = g_webGrabPool[static_cast<std::size_t>(i)];
            results[static_cast<std::size_t>(i)] =
                grab.DownloadToFile(&window, Url("/bytes?size=" + std::to_string(kSize)),
                                    (folder / ("job" + std::to_string(i))).string(), "Melodrift");
        });
    }
    for (auto& job : jobs) job.join();
    window.WaitIdle();
    int completions = 0;
    for (const auto& entry : window.Entries()) completions += entry.text == kDownloadDone;
    EXPECT_EQ(completions, kJobs);
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_TRUE(results[static_cast<std::size_t>(i)]);
        EXPECT_EQ(fs::file_size(folder / ("job" + std::to_string(i))), kSize);
        g_webGrabPool[static_cast<std::size_t>(i)].m_hNotifyWnd = nullptr;
    }
}

TEST_F(WebGrabTest, RedirectIsFollowed) {
    const fs::path file = folder / "redirected.bin";
    ASSERT_TRUE(grab.DownloadToFile(nullptr, Url("/bytes?size=7000&redirect=1"), file.string(),
                                    "Melodrift"));
    EXPECT_EQ(fs::file_size(file), 7000u);
}

TEST_F(WebGrabTest, OnlyWebAddressesAreOpened) {
    const std::string secret = (folder / "secret.txt").string();
    std::ofstream(secret) << "not for the web";
    const std::string fileUrl = "file://" + secret;
    std::string escaped;
    for (char c : fileUrl) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        escaped += hex;
    }
    const std::string addresses[] = {
        fileUrl,
        "ftp://127.0.0.1:" + std::to_string(site.Port()) + "/",
        Url("/bytes?size=10&redirect_to=" + escaped),
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        std::string page = "x";
        EXPECT_FALSE(grab.FetchPage(nullptr, address, page));
        EXPECT_TRUE(page.empty());
        const auto entries = TakeAll(grab);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_FALSE(entries[1].text.empty());

        const fs::path file = folder / "out.bin";
        EXPECT_FALSE(grab.DownloadToFile(nullptr, address, file.string(), "Melodrift"));
        EXPECT_EQ(fs::file_size(file), 0u);
        grab.ClearStatus();  // as a job does when it lets the grabber go
    }
}

TEST_F(WebGrabTest, RefusedConnection) {
    const std::string address =
        "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/x";
    std::string page = "x";
    EXPECT_FALSE(grab.FetchPage(nullptr, address, page));
    EXPECT_TRUE(page.empty());
    auto entries = TakeAll(grab);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, kPageStart);
    // In the user's words, not the transfer library's.
    EXPECT_EQ(entries[1].text, "The server could not be reached; it may be down");
    EXPECT_LE(entries[1].text.size(), 254u);

    std::string lastModified, contentType;
    std::uint64_t contentLength = 0;
    std::uint32_t statusCode = 0;
    EXPECT_FALSE(
        grab.QueryHeaders(nullptr, address, lastModified, contentLength, contentType, statusCode));
    entries = TakeAll(grab);
    ASSERT_EQ(entries.size(), 1u);  // only the failure text
    EXPECT_FALSE(entries[0].text.empty());

    const fs::path file = folder / "refused.bin";
    EXPECT_FALSE(grab.DownloadToFile(nullptr, address, file.string(), "Melodrift"));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(WebGrabTest, ResetInTheBodyFailsAndKeepsWhatArrived) {
    const fs::path file = folder / "reset.bin";
    EXPECT_FALSE(grab.DownloadToFile(nullptr, Url("/bytes?size=100000&reset=50000"), file.string(),
                                     "Melodrift"));
    EXPECT_EQ(fs::file_size(file), 50000u);
    const auto entries = TakeAll(grab);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.back().kind, 0);
    EXPECT_FALSE(entries.back().text.empty());
    EXPECT_NE(entries.back().text, kDownloadDone);
    EXPECT_EQ(entries[entries.size() - 2].bytes, 50000u);

    std::string page = "x";
    EXPECT_FALSE(grab.FetchPage(nullptr, Url("/page?size=100000&reset=50000"), page));
    EXPECT_TRUE(page.empty());
}

TEST_F(WebGrabTest, StalledServerEndsByTheTimeout) {
    platform::SetHttpTimeouts({std::chrono::milliseconds(2000), std::chrono::milliseconds(1000)});
    const fs::path file = folder / "stalled.bin";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(grab.DownloadToFile(nullptr, Url("/bytes?size=100000&stall=3000"), file.string(),
                                     "Melodrift"));
    const auto took = std::chrono::steady_clock::now() - started;
    RecordProperty(
        "failed_after_ms",
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(fs::file_size(file), 3000u);
    const auto entries = TakeAll(grab);
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries.back().text.starts_with("The server timed out: nothing came for "))
        << entries.back().text;
}

TEST_F(WebGrabTest, FileThatCannotBeWrittenIsAFailure) {
    // Cannot be created: nothing is queued.
    EXPECT_FALSE(grab.DownloadToFile(nullptr, Url("/bytes?size=10"),
                                     (folder / "missing" / "x.bin").string(), "Melodrift"));
    EXPECT_TRUE(TakeAll(grab).empty());

    // Created, but the disk is full: no completion text, the failure is reported.
    EXPECT_FALSE(grab.DownloadToFile(nullptr, Url("/bytes?size=100000"), "/dev/full", "Melodrift"));
    const auto entries = TakeAll(grab);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text, "No space left on device");
}

// A write that fails ends the transfer there: a long body is not read on into a lost file.
TEST_F(WebGrabTest, FailedWriteEndsTheTransferAtOnce) {
    constexpr std::uint64_t kLongBody = 256ull << 20;  // read whole in a second or two
    EXPECT_FALSE(grab.DownloadToFile(nullptr, Url("/bytes?size=" + std::to_string(kLongBody)),
                                     "/dev/full", "Melodrift"));
    const auto entries = TakeAll(grab);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back().text, "No space left on device");
    // The file's buffer holds a megabyte; the first write of it fails.
    const StatusEntry& lastProgress = entries[entries.size() - 2];
    EXPECT_EQ(lastProgress.kind, 1);
    EXPECT_LT(lastProgress.bytes, 2u << 20);
}

// A body that ends before its Content-Length is a failure, however the connection closes.
TEST_F(WebGrabTest, BodyShorterThanItsLengthIsAFailure) {
    for (const char* query : {"/bytes?size=100000&reset=99999", "/bytes?size=100000&reset=0"}) {
        SCOPED_TRACE(query);
        const fs::path file = folder / "short.bin";
        EXPECT_FALSE(grab.DownloadToFile(nullptr, Url(query), file.string(), "Melodrift"));
        const auto entries = TakeAll(grab);
        ASSERT_FALSE(entries.empty());
        EXPECT_NE(entries.back().text, kDownloadDone);
        EXPECT_FALSE(entries.back().text.empty());
    }
}

}  // namespace

// A download that follows its header query goes on with the query's answer: one request and one
// connection for the stream, even for a body far larger than what arrived with the headers, and
// the file is byte-exact. Another address, or an answer let go of, is asked for anew; an answer
// let go of half-read takes its connection with it.
TEST_F(WebGrabTest, DownloadGoesOnWithTheHeaderQuerysAnswer) {
    struct Row {
        const char* name;
        const char* queried;
        bool dropBetween;
        int requests;
        int connections;  // 0: either one or two
    };
    const char* stream = "/bytes?size=3000000";
    const Row rows[] = {
        {"same address", stream, false, 1, 1},
        // Whether the short answer's connection can serve the download depends on whether its
        // body had all arrived when it was let go of, which is a matter of timing.
        {"another address", "/bytes?size=1000", false, 2, 0},
        {"let go of", stream, true, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        site.ClearRecord();
        CWebGrab grabber;
        std::string lastModified, contentType;
        std::uint64_t contentLength = 0;
        std::uint32_t status = 0;
        ASSERT_TRUE(grabber.QueryHeaders(nullptr, Url(row.queried), lastModified, contentLength,
                                         contentType, status));
        if (row.dropBetween) grabber.DropHeldTransfer();
        const fs::path file = folder / "stream.bin";
        ASSERT_TRUE(grabber.DownloadToFile(nullptr, Url(stream), file.string(), "Melodrift"));
        EXPECT_EQ(FileBytes(file), Synthetic(3000000));
        EXPECT_EQ(static_cast<int>(site.Requests().size()), row.requests);
        if (row.connections != 0) {
            EXPECT_EQ(site.ConnectionCount(), row.connections);
        } else {
            EXPECT_LE(site.ConnectionCount(), 2);
        }
        const std::vector<std::string> texts = Texts(TakeAll(grabber));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), kDownloadStart);
        EXPECT_EQ(texts.back(), kDownloadDone);
    }
}
