#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a job's download stands, as both front ends show it beside the status text.
struct TransferFigures {
    std::uint64_t size = 0;  // the stream's length; 0 when the server did not give one
    std::uint64_t received = 0;
    std::optional<double> bytesPerSecond;     // over the last few seconds; empty: too early to say
    std::optional<std::int64_t> secondsLeft;  // empty: unknown length, a stall, or no speed yet
    // Seconds since the last byte when that is long enough to call the transfer stalled; empty
    // while bytes arrive.
    std::optional<std::int64_t> stalledSeconds;
};

// "812 B", "31.9 KB", "4.0 MB", "1.25 GB" (units of 1024, as the status texts count).
std::string SizeText(std::uint64_t bytes);
// "5.3 KB/s", "12.4 MB/s".
std::string SpeedText(double bytesPerSecond);
// "0:42", "3:05", "2:10:00" (minutes or hours first, as a clock reads); "--" when unknown.
std::string TimeLeftText(std::optional<std::int64_t> seconds);
