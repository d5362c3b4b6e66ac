// How soon a Stop ends a transfer that waits: on a connect that never completes, on a server
// that answers nothing, on a head that trickles in, on a body that stalled. Every time limit is
// 60 s, as in the product, so only the Stop can end these. Prints one line per wait:
//   stop <wait> rounds=N min_ms=... median_ms=... max_ms=...
// measured from the moment the flag is set to the moment the grabber's call returns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/web_grab.h"
#include "tests/support/full_backlog.h"
#include "tools/demosite/demosite.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from setting the flag to the call's return.
double StopLatency(const std::string& url, bool download, std::chrono::milliseconds waitFirst) {
    CWebGrab grab;
    Clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(waitFirst);
        stopped = Clock::now();
        grab.m_lStop = 1;
    });
    if (download) {
        grab.DownloadToFile(nullptr, url, "/dev/null", "Melodrift");
    } else {
        std::string page;
        grab.FetchPage(nullptr, url, page);
    }
    const auto returned = Clock::now();
    stopper.join();
    return std::chrono::duration<double, std::milli>(returned - stopped).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    demosite::Server site;
    if (!site.Start()) {
        std::fprintf(stderr, "stop bench: the local site did not start\n");
        return 1;
    }
    const testsupport::FullBacklog unconnectable;

    struct Wait {
        const char* name;
        std::string url;
        bool download;
    };
    const std::vector<Wait> waits = {
        {"connect", unconnectable.Url("/watch?v=demo"), false},
        {"silent-server", site.BaseUrl() + "/watch?v=demo&hang=1", false},
        {"trickled-head", site.BaseUrl() + "/bytes?size=10&trickle_head=100", true},
        {"stalled-body", site.BaseUrl() + "/bytes?size=100000&stall=3000", true},
    };
    for (const Wait& wait : waits) {
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            // Stop at varied moments, so the measurement does not ride one phase of a poll.
            latencies.push_back(StopLatency(wait.url, wait.download,
                                            std::chrono::milliseconds(300 + 37 * round % 100)));
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("stop %s rounds=%d min_ms=%.1f median_ms=%.1f max_ms=%.1f\n", wait.name, rounds,
                    latencies.front(), latencies[latencies.size() / 2], latencies.back());
        std::fflush(stdout);
    }
    return 0;
}
