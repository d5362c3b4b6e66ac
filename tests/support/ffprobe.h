#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The text as one word for sh.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What ffprobe says about the file with the given options (e.g. "-show_entries
// stream=codec_name"), as its "key=value" lines in order. Empty when ffprobe cannot run.
inline std::vector<std::pair<std::string, std::string>> FfprobeFields(
    const std::filesystem::path& file, const std::string& options) {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::string command = "ffprobe -v error " + options + " -of default=nw=1 " +
                                ShellQuoted(file.string()) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return fields;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            fields.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    pclose(pipe);
    return fields;
}

}  // namespace testsupport
