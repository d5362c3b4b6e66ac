// The length check of a converted audio file (bench/audio_length.sh): how long one check of
// <file> takes. Usage: audio_length_bench <file> <muxer: mp3, adts or ogg> <rounds>
// Prints one line of key=value figures: the length found, and the median wall and CPU time of
// one check over the rounds.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "jobs/audio_length.h"

namespace {

double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 0;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: audio_length_bench <file> <mp3|adts|ogg> <rounds>\n");
        return 2;
    }
    std::vector<double> wall, cpu;
    std::optional<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMilliseconds();
        seconds = AudioFileSeconds(argv[1], argv[2]);
        cpu.push_back(CpuMilliseconds() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (!seconds) {
        std::fprintf(stderr, "audio_length_bench: no length found in %s\n", argv[1]);
        return 1;
    }
    std::printf("seconds=%.3f wall_ms=%.3f cpu_ms=%.3f rounds=%d\n", *seconds, Median(wall),
                Median(cpu), rounds);
    return 0;
}
