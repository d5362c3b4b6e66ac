#include "jobs/output_format.h"

namespace {

constexpr std::string_view kCopy = " -y -vn -acodec copy ";
constexpr std::string_view kMp3At128k = " -y -vn -acodec libmp3lame -ab 128k ";

// A title goes to the converter as one argument; bytes that no tag should hold (and a NUL,
// which would end the argument) are left out.
std::string TagText(std::string_view title) {
    std::string text;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) text += c;
    }
    return text;
}

}  // namespace

OutputFormat OutputFormatFor(std::int32_t format) {
    switch (format) {
        case 0:
            return {".mp3", kCopy, "mp3"};
        case 1:
            return {".mp3", kMp3At128k, "mp3"};
        case 3:
        case 6:
            return {".ogg", kCopy, "ogg"};
        default:
            return {".aac", kCopy, "adts"};  // 2, 4, 5 and anything unexpected
    }
}

std::vector<std::string> ConverterArguments(const std::string& converter,
                                            const std::string& videoPath,
                                            const OutputFormat& output, std::string_view title,
                                            const std::string& outputPath) {
    // With errors alone on its output, anything the converter writes there is a failure.
    std::vector<std::string> arguments{converter, "-v", "error", "-i", videoPath};
    const std::string_view options = output.options;
    std::size_t start = 0;
    while (start < options.size()) {
        const std::size_t blank = options.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? options.size() : blank;
        if (end > start) arguments.emplace_back(options.substr(start, end - start));
        start = end + 1;
    }
    // ID3v2 in an MP3, a Vorbis comment in an Ogg file; raw AAC has no place for it.
    arguments.insert(arguments.end(),
                     {"-metadata", "title=" + TagText(title), "-f", std::string(output.muxer)});
    arguments.push_back(outputPath);
    return arguments;
}
