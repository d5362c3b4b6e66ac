#pragma once

#include <functional>
#include <string>
#include <string_view>

// The converter program: $MELODRIFT_FFMPEG when set (a path, or a name looked up in PATH);
// else <program dir>/ffmpeg/ffmpeg when that file is executable; else "ffmpeg" from PATH.
std::string ConverterProgram();

struct ConversionResult {
    bool started = false;
    int exitStatus = -1;  // -1: not started, or ended by a signal
    bool Succeeded() const { return started && exitStatus == 0; }
};

// Runs the converter from videoPath to audioPath with the given options, in workingFolder, and
// waits for it with no time-out. onStarted runs once the converter is running.
ConversionResult RunConverter(const std::string& videoPath, const std::string& audioPath,
                              std::string_view options, const std::string& workingFolder,
                              const std::function<void()>& onStarted);
