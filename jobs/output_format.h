#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The audio file a conversion makes, chosen by the job's format after the analysis.
struct OutputFormat {
    std::string_view extension;  // ".mp3", ".aac" or ".ogg"
    std::string_view options;    // converter options, blank-separated
};

OutputFormat OutputFormatFor(std::int32_t format);

// The converter's argument vector: the program, "-i", the video, the options one by one, the
// audio file.
std::vector<std::string> ConverterArguments(const std::string& converter, const std::string& videoPath,
                                            std::string_view options, const std::string& audioPath);
