#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The audio file a conversion makes, chosen by the job's format after the analysis.
struct OutputFormat {
    std::string_view extension;  // ".mp3", ".aac" or ".ogg"
    std::string_view options;    // converter options, blank-separated
    // The converter's name for the container: it writes under a temporary name, whose
    // extension says nothing.
    std::string_view muxer;
};

OutputFormat OutputFormatFor(std::int32_t format);

// The converter's argument vector: the program, errors-only logging, "-i", the video, the
// options one by one, the title tag, the container, the output file.
std::vector<std::string> ConverterArguments(const std::string& converter,
                                            const std::string& videoPath,
                                            const OutputFormat& output, std::string_view title,
                                            const std::string& outputPath);
