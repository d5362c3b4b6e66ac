/*
 * Turns byte counts, speeds and second counts into short status texts. Sizes and speeds are scaled
 * by units of 1024 through one shared decimal formatter; times are written as clock readings.
 */
#include "jobs/transfer_figures.h"

#include <cinttypes>
#include <cstdio>

#include "platform/number_text.h"

namespace {

constexpr double kKilobyte = 1024.0;
constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
// A figure that one decimal would round up to 1024 is shown in the next unit.
constexpr double kRoundsUp = 1023.95;

std::string Figure(double value, int decimals, const char* unit) {
    return platform::DecimalText(value, decimals) + " " + unit;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    if (bytes < 1024) return std::to_string(bytes) + " B";
    // Each unit hands over to the next just below 1024 of it: 1048570 bytes is 1023.99 KB, past
    // 1023.95 × 1024, so it reads "1.0 MB" rather than "1024.0 KB".
    if (value < kRoundsUp * kKilobyte) return Figure(value / kKilobyte, 1, "KB");
    if (value < kRoundsUp * kMegabyte) return Figure(value / kMegabyte, 1, "MB");
    return Figure(value / kGigabyte, 2, "GB");
}

std::string SpeedText(double bytesPerSecond) {
    // Speeds have no bytes unit, so 512 B/s reads "0.5 KB/s".
    if (bytesPerSecond < kRoundsUp * kKilobyte)
        return Figure(bytesPerSecond / kKilobyte, 1, "KB/s");
    return Figure(bytesPerSecond / kMegabyte, 1, "MB/s");
}

std::string TimeLeftText(std::optional<std::int64_t> seconds) {
    if (!seconds || *seconds < 0) return "--";
    char text[64];
    const std::int64_t s = *seconds;
    // The leading field is never padded: 185 reads "3:05" and 7800 reads "2:10:00".
    if (s < 3600) {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600,
                      s % 3600 / 60, s % 60);
    }
    return text;
}
