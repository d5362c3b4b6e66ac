#include "jobs/transfer_figures.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr double kKilobyte = 1024.0;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
// A figure that one decimal would round up to 1024 is shown in the next unit.
constexpr double kRoundsUp = 1023.95;

std::string Format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (value < kRoundsUp * kKilobyte) return Format("%.1f KB", value / kKilobyte);
    if (value < kRoundsUp * kMegabyte) return Format("%.1f MB", value / kMegabyte);
    return Format("%.2f GB", value / kGigabyte);
}

std::string SpeedText(double bytesPerSecond) {
    if (bytesPerSecond < kRoundsUp * kKilobyte) return Format("%.1f KB/s", bytesPerSecond / kKilobyte);
    return Format("%.1f MB/s", bytesPerSecond / kMegabyte);
}

std::string TimeLeftText(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0) return "--";
    char text[64];
    const std::int64_t s = *seconds;
    if (s < 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600, s % 3600 / 60, s % 60);
    }
    return text;
}
