// Downloads with the web grabber as a job does, while a window thread drains the status queue
// as the desktop page would, and prints the figures bench/grabber.sh compares against curl.
//
//   grab_bench single URL OUTPUT           one DownloadToFile
//   grab_bench parallel COUNT URL FOLDER   COUNT grabbers of the pool at once, one thread each
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/web_grab.h"
#include "tests/net/draining_window.h"

namespace {

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

int Single(const std::string& url, const std::string& output) {
    CWebGrab& grab = g_webGrabPool[0];
    DrainingWindow window;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = grab.DownloadToFile(&window, url, output, "Melodrift");
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    window.WaitIdle();
    grab.m_hNotifyWnd = nullptr;
    if (!ok) {
        std::fprintf(stderr, "grab_bench: download failed\n");
        return 1;
    }
    std::error_code error;
    auto bytes = std::filesystem::file_size(output, error);
    if (error) bytes = 0;  // not a regular file, /dev/null say
    std::printf("bytes=%llu seconds=%.3f MBps=%.1f queue_peak=%zu messages=%zu entries_taken=%zu\n",
                static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1048576.0,
                grab.QueuePeak(), window.Posted(), window.Entries().size());
    return 0;
}

int Parallel(int count, const std::string& url, const std::string& folder) {
    if (count < 1 || count > kWebGrabPoolSize) return 2;
    DrainingWindow window;  // one page window serves every job, as in the program
    std::vector<std::thread> jobs;
    std::vector<char> results(static_cast<std::size_t>(count), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        jobs.emplace_back([&, i] {
            const std::string output = folder + "/grab" + std::to_string(i) + ".out";
            results[static_cast<std::size_t>(i)] =
                g_webGrabPool[static_cast<std::size_t>(i)].DownloadToFile(&window, url, output,
                                                                          "Melodrift");
        });
    }
    for (auto& job : jobs) job.join();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    window.WaitIdle();
    std::uintmax_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        g_webGrabPool[static_cast<std::size_t>(i)].m_hNotifyWnd = nullptr;
        if (!results[static_cast<std::size_t>(i)]) {
            std::fprintf(stderr, "grab_bench: download %d failed\n", i);
            return 1;
        }
        std::error_code error;
        const auto size =
            std::filesystem::file_size(folder + "/grab" + std::to_string(i) + ".out", error);
        if (!error) bytes += size;
    }
    std::printf("bytes=%llu seconds=%.3f MBps=%.1f messages=%zu\n",
                static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1048576.0,
                window.Posted());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "single") return Single(args[1], args[2]);
    if (args.size() == 4 && args[0] == "parallel") {
        return Parallel(std::atoi(args[1].c_str()), args[2], args[3]);
    }
    std::fprintf(stderr,
                 "usage: grab_bench single URL OUTPUT | grab_bench parallel COUNT URL FOLDER\n");
    return 2;
}
