#pragma once

#include <functional>
#include <string>

#include "jobs/output_format.h"

// The converter program: $MELODRIFT_FFMPEG when set (a path, or a name looked up in PATH);
// else <program dir>/ffmpeg/ffmpeg when that file is executable; else "ffmpeg" from PATH.
// Windows: <program dir>\ffmpeg\ffmpeg.exe, there or not.
std::string ConverterProgram();

struct ConversionRequest {
    std::string videoPath;
    std::string outputPath;  // where the converter writes: a temporary name, already reserved
    OutputFormat format;
    std::string title;       // the audio's title tag
    std::string workingFolder;
};

struct ConversionResult {
    bool succeeded = false;
    // Why not, in one line: the converter's first error line, or what was found wrong with
    // its output.
    std::string problem;
};

// Runs the converter and waits for it with no time-out; onStarted runs once it is running.
// The result counts only when the converter exits 0, says nothing on its error output, and
// leaves a non-empty output as long as the video's sound. A failed conversion leaves no output.
ConversionResult RunConverter(const ConversionRequest& request, const std::function<void()>& onStarted);
