#include "jobs/converter.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "jobs/output_format.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

// The converter runs in the save folder, so the files it is given must not depend on ours.
std::string Anchored(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace

std::string ConverterProgram() {
    if (const char* chosen = std::getenv("MELODRIFT_FFMPEG"); chosen && *chosen) return chosen;
    const std::string beside = platform::ProgramDirectory() + platform::kPathSeparator + "ffmpeg" +
                               platform::kPathSeparator + "ffmpeg";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return "ffmpeg";
}

ConversionResult RunConverter(const std::string& videoPath, const std::string& audioPath,
                              std::string_view options, const std::string& workingFolder,
                              const std::function<void()>& onStarted) {
    const std::string program = ConverterProgram();
    platform::ChildProcess converter;
    ConversionResult result;
    result.started =
        converter.Start(program, ConverterArguments(program, Anchored(videoPath), options, Anchored(audioPath)),
                        workingFolder);
    if (!result.started) return result;
    if (onStarted) onStarted();
    result.exitStatus = converter.Wait();
    return result;
}
