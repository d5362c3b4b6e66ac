// One load and one save of the settings in a file that also holds many keys of other programs.
// Usage: settings_bench <keys>... ; prints one line per size: keys, file size, load and save
// time (wall clock and the process's CPU time, best of a few runs for the quick sizes). A save
// waits for the disk (fsync); a busy machine stretches the wall clock but hardly the CPU time.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings.h"
#include "platform/utf16.h"
#include "tests/support/temp_folder.h"

namespace {

// A regedit export: <keys> keys of other programs (a value each), the settings key among them.
std::string RegeditFile(int keys) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int n = 0; n < keys; ++n) {
        if (n == keys / 2)
            text +=
                "[HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings]\r\n\"HUE\"=hex:10,00,00,"
                "00\r\n\r\n";
        text += "[HKEY_CURRENT_USER\\Software\\Other\\K" + std::to_string(n) +
                "]\r\n\"v\"=dword:00000001\r\n\r\n";
    }
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : platform::Utf8ToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct Seconds {
    double wall = 1e9;
    double cpu = 1e9;
};

double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Keeps the best of the runs.
void Time(Seconds& best, auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    work();
    best.cpu = std::min(best.cpu, CpuSeconds() - cpuStart);
    best.wall = std::min(
        best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
    // --write <keys> <file>: writes such a file; --load <file>: only loads the settings from it,
    // for the load's peak memory measured from outside.
    if (argc == 4 && std::string(argv[1]) == "--write") {
        std::ofstream(argv[3], std::ios::binary | std::ios::trunc)
            << RegeditFile(std::atoi(argv[2]));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--load") {
        ::setenv("MELODRIFT_REGISTRY", argv[2], 1);
        AppSettings settings;
        const std::string problem = LoadSettings(settings);
        if (!problem.empty() || settings.HUE != 16) {
            std::fprintf(stderr, "settings bench: the settings were not read %s\n",
                         problem.c_str());
            return 1;
        }
        return 0;
    }
    testsupport::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "user.reg";
    ::setenv("MELODRIFT_REGISTRY", file.c_str(), 1);
    for (int arg = 1; arg < argc; ++arg) {
        const int keys = std::atoi(argv[arg]);
        const std::string bytes = RegeditFile(keys);
        const int runs = keys <= 10000 ? 3 : 1;
        Seconds load;
        Seconds save;
        for (int run = 0; run < runs; ++run) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            AppSettings settings;
            Time(load, [&] { LoadSettings(settings); });
            if (settings.HUE != 16) {
                std::fprintf(stderr, "settings bench: the settings were not read\n");
                return 1;
            }
            settings.HUE = 17;
            Time(save, [&] { SaveSettings(settings); });
        }
        std::printf(
            "settings: %d keys, %.1f MB: load %.3f s (CPU %.3f s), save %.3f s (CPU %.3f s)\n",
            keys, static_cast<double>(bytes.size()) / 1e6, load.wall, load.cpu, save.wall,
            save.cpu);
        std::fflush(stdout);
    }
    return 0;
}
