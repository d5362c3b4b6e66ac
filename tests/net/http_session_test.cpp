// The HTTP service under the grabber, against the local video site: pull-style reads that must
// hand over every byte in order however the reader paces itself, the response's headers, the
// request headers asked for, and sessions used from several threads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/request_address.h"
#include "tools/demosite/body.h"
#include "tools/demosite/demosite.h"

namespace {

std::string Expected(std::uint64_t size) {
    const demosite::Body body = demosite::SyntheticBody(size);
    std::string bytes(size, '\0');
    body.read(0, bytes.data(), bytes.size());
    return bytes;
}

class HttpSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start()); }
    std::string Url(const std::string& target) const { return site.BaseUrl() + target; }

    demosite::Server site;
};

// Reads far more than the transfer may buffer, in odd sizes and with pauses, so the transfer
// is held back and resumed many times.
TEST_F(HttpSessionTest, SlowReaderGetsEveryByteInOrder) {
    constexpr std::uint64_t kSize = 6 * 1024 * 1024 + 7;
    platform::HttpSession session("Melodrift");
    std::string error;
    auto request = session.Open(Url("/bytes?size=" + std::to_string(kSize)), error);
    ASSERT_NE(request, nullptr) << error;

    const std::size_t sizes[] = {1, 4095, 100000, 777, 3 * 1024 * 1024};
    std::string received;
    std::vector<char> buffer(3 * 1024 * 1024);
    for (std::size_t i = 0;; ++i) {
        const std::ptrdiff_t count = request->Read(buffer.data(), sizes[i % std::size(sizes)]);
        ASSERT_GE(count, 0) << request->ErrorText();
        if (count == 0) break;
        received.append(buffer.data(), static_cast<std::size_t>(count));
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(received.size(), kSize);
    EXPECT_TRUE(received == Expected(kSize));
    EXPECT_EQ(request->Read(buffer.data(), buffer.size()), 0);  // the end stays the end
}

// Receive after Read, once the transfer was held back for a reader that waited: the bytes held
// unread come first, then the rest straight from the transfer, each count naming exactly what the
// sink took. A refused piece ends the transfer.
TEST_F(HttpSessionTest, ReceiveGoesOnWhereReadStoppedAndEndsWhenRefused) {
    constexpr std::uint64_t kSize = 6 * 1024 * 1024 + 7;
    platform::HttpSession session("Melodrift");
    std::string error;
    auto request = session.Open(Url("/bytes?size=" + std::to_string(kSize)), error);
    ASSERT_NE(request, nullptr) << error;

    std::string received(1000, '\0');
    ASSERT_EQ(request->Read(received.data(), received.size()), 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the transfer pauses meanwhile
    for (;;) {
        std::size_t taken = 0;
        const std::ptrdiff_t count = request->Receive([&](const char* data, std::size_t size) {
            received.append(data, size);
            taken += size;
            return true;
        });
        ASSERT_GE(count, 0) << request->ErrorText();
        EXPECT_EQ(static_cast<std::size_t>(count), taken);
        if (count == 0) break;
    }
    EXPECT_EQ(received.size(), kSize);
    EXPECT_TRUE(received == Expected(kSize));

    auto refused = session.Open(Url("/bytes?size=" + std::to_string(kSize)), error);
    ASSERT_NE(refused, nullptr) << error;
    std::uint64_t offered = 0;
    const auto takeOneMegabyte = [&](const char*, std::size_t size) {
        offered += size;
        return offered <= 1024 * 1024;
    };
    std::ptrdiff_t count = 0;
    while ((count = refused->Receive(takeOneMegabyte)) > 0) {
    }
    EXPECT_EQ(count, -1);
    EXPECT_GT(offered, 1024u * 1024u);
    const std::uint64_t offeredAtRefusal = offered;
    EXPECT_EQ(refused->Receive(takeOneMegabyte), -1);
    char byte = 0;
    EXPECT_EQ(refused->Read(&byte, 1), -1);
    EXPECT_EQ(offered, offeredAtRefusal);
}

TEST_F(HttpSessionTest, HeadersOfTheFinalResponse) {
    platform::HttpSession session("Melodrift");
    std::string error;
    auto request = session.Open(Url("/bytes?size=321&redirect=1"), error);
    ASSERT_NE(request, nullptr) << error;
    EXPECT_EQ(request->StatusCode(), 200u);
    EXPECT_EQ(request->Header("content-length"), "321");
    EXPECT_EQ(request->Header("CONTENT-TYPE"), "application/octet-stream");
    EXPECT_EQ(request->Header("Location"), std::nullopt);  // that was the redirect's
    EXPECT_EQ(request->Header("X-Not-There"), std::nullopt);

    request = session.Open(Url("/bytes?size=10&status=404"), error);
    ASSERT_NE(request, nullptr) << error;
    EXPECT_EQ(request->StatusCode(), 404u);
}

// A media address from a watch page may hold, once its fields are decoded, bytes that no URI
// holds: blanks, quotes ("type=video/mp4; codecs=..."), braces, UTF-8, control bytes. The
// request carries them percent-encoded, and every valid byte as it is, so a strict server
// takes it.
TEST_F(HttpSessionTest, AddressesAreSentAsURIs) {
    struct Row {
        std::string query;   // after "/bytes?size=3&strict=1&"
        std::string target;  // what the server must see in its place
    };
    const std::vector<Row> rows = {
        {"type=video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"",
         "type=video/mp4;%20codecs=%22avc1.42001E,%20mp4a.40.2%22"},
        {"x=<a>\\^`{|}", "x=%3Ca%3E%5C%5E%60%7B%7C%7D"},
        {"list[]=1&m[k]=2", "list%5B%5D=1&m%5Bk%5D=2"},
        {"title=Caf\xc3\xa9 \xe6\x97\xa5", "title=Caf%C3%A9%20%E6%97%A5"},
        {std::string("c=\x01\x1f\x7f\t\x00", 7), "c=%01%1F%7F%09%00"},
        {"kept=%41%2f%C3%A9~._-!$&'()*+,;=:@/?", "kept=%41%2f%C3%A9~._-!$&'()*+,;=:@/?"},
        {"cut=100%&half=%4&odd=%zz", "cut=100%25&half=%254&odd=%25zz"},
    };
    platform::HttpSession session("Melodrift");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        site.ClearRecord();
        std::string error;
        auto request = session.Open(Url("/bytes?size=3&strict=1&" + row.query), error);
        ASSERT_NE(request, nullptr) << error;
        EXPECT_EQ(request->StatusCode(), 200u);
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/bytes?size=3&strict=1&" + row.target);
    }
}

// Before the path: the host keeps the brackets of an IPv6 address; only a fragment's own "#"
// stays, as no request carries the fragment.
TEST_F(HttpSessionTest, AddressesKeepTheirHostAndFragment) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"http://[::1]:8080/v[1]?a=b", "http://[::1]:8080/v%5B1%5D?a=b"},
        {"http://127.0.0.1/watch?v=x#t=1#2", "http://127.0.0.1/watch?v=x#t=1%232"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://127.0.0.1?q=\"", "http://127.0.0.1?q=%22"},
    };
    for (const auto& [address, request] : rows)
        EXPECT_EQ(platform::RequestAddress(address), request);
}

TEST_F(HttpSessionTest, NoCacheAsksForFreshReplies) {
    for (const bool noCache : {false, true}) {
        SCOPED_TRACE(noCache);
        site.ClearRecord();
        platform::HttpSession session("Melodrift");
        std::string error;
        platform::HttpOpenOptions options;
        options.noCache = noCache;
        auto request = session.Open(Url("/bytes?size=1"), error, options);
        ASSERT_NE(request, nullptr) << error;
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size(), 1u);
        std::string pragma, cacheControl;
        for (const auto& [name, value] : requests[0].headers) {
            if (name == "Pragma") pragma = value;
            if (name == "Cache-Control") cacheControl = value;
        }
        EXPECT_EQ(pragma, noCache ? "no-cache" : "");
        EXPECT_EQ(cacheControl, noCache ? "no-cache" : "");
    }
}

TEST_F(HttpSessionTest, RequestOutlivesItsSession) {
    std::unique_ptr<platform::HttpRequest> request;
    {
        platform::HttpSession session("Melodrift");
        std::string error;
        request = session.Open(Url("/bytes?size=200000"), error);
        ASSERT_NE(request, nullptr) << error;
    }
    char buffer[4096];
    std::uint64_t total = 0;
    for (std::ptrdiff_t count; (count = request->Read(buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::uint64_t>(count);
    }
    EXPECT_EQ(total, 200000u);
}

// Sessions on several threads at once, as the jobs use their grabbers.
TEST_F(HttpSessionTest, SessionsOnSeveralThreads) {
    constexpr std::uint64_t kSize = 2 * 1024 * 1024;
    const std::string expected = Expected(kSize);
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(4);
    for (auto& body : bodies) {
        threads.emplace_back([&] {
            platform::HttpSession session("Melodrift");
            for (int round = 0; round < 2; ++round) {
                std::string error;
                auto request = session.Open(Url("/bytes?size=" + std::to_string(kSize)), error);
                if (!request) return;
                body.clear();
                char buffer[4095];
                for (std::ptrdiff_t count; (count = request->Read(buffer, sizeof buffer)) > 0;) {
                    body.append(buffer, static_cast<std::size_t>(count));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& body : bodies) EXPECT_TRUE(body == expected);
    EXPECT_EQ(site.ConnectionCount(), 4);  // each session kept its connection for round two
}

}  // namespace
