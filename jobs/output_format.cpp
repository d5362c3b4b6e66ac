#include "jobs/output_format.h"

namespace {

constexpr std::string_view kCopy = " -y -vn -acodec copy ";
constexpr std::string_view kMp3At128k = " -y -vn -acodec libmp3lame -ab 128k ";

}  // namespace

OutputFormat OutputFormatFor(std::int32_t format) {
    switch (format) {
    case 0: return {".mp3", kCopy};
    case 1: return {".mp3", kMp3At128k};
    case 3:
    case 6: return {".ogg", kCopy};
    default: return {".aac", kCopy};  // 2, 4, 5 and anything unexpected
    }
}

std::vector<std::string> ConverterArguments(const std::string& converter, const std::string& videoPath,
                                            std::string_view options, const std::string& audioPath) {
    std::vector<std::string> arguments{converter, "-i", videoPath};
    std::size_t start = 0;
    while (start < options.size()) {
        const std::size_t blank = options.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? options.size() : blank;
        if (end > start) arguments.emplace_back(options.substr(start, end - start));
        start = end + 1;
    }
    arguments.push_back(audioPath);
    return arguments;
}
