#pragma once

#include <functional>
#include <string>

#include "jobs/output_format.h"

// The converter program: $MELODRIFT_FFMPEG when set (a path, or a name looked up in PATH);
// else <program dir>/ffmpeg/ffmpeg when that file is executable; else "ffmpeg" from PATH.
// Windows: <program dir>\ffmpeg\ffmpeg.exe, there or not.
std::string ConverterProgram();

namespace platform {
class ChildOutputFile;
}

struct ConversionRequest {
    std::string videoPath;
    std::string outputPath;  // where the converter writes: a temporary name
    OutputFormat format;
    std::string title;  // the audio's title tag
    std::string workingFolder;
    // The file at outputPath, made and held by the caller; with none, it is made here and the
    // name must be free. The converter writes this file alone, whatever else comes to hold
    // its name.
    platform::ChildOutputFile* output = nullptr;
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
ConversionResult RunConverter(const ConversionRequest& request,
                              const std::function<void()>& onStarted);
