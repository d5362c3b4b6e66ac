#include <string>
#include <string_view>
#include <vector>

#include "jobs/download_job.h"
#include "platform/file_system.h"

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// How much of path is a root that cannot be made: on Windows "C:", "\\server\share" and
// "\\?\C:" or "\\?\UNC\server\share"; nothing on POSIX, where "/" is skipped as an empty level.
std::size_t RootLength([[maybe_unused]] std::string_view path) {
#ifdef _WIN32
    auto skipPart = [&](std::size_t from) {
        while (from < path.size() && !IsSeparator(path[from])) ++from;
        return from;
    };
    std::size_t start = 0;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        start = 4;
        if (path.substr(start).starts_with("UNC\\")) return skipPart(skipPart(start + 4) + 1);
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return skipPart(skipPart(2) + 1);  // \\server\share
    }
    if (path.size() >= start + 2 && path[start + 1] == ':') return start + 2;
    return start;
#else
    return 0;
#endif
}

}  // namespace

bool CreateSaveDirectory(const std::string& path) {
    if (platform::IsFolder(path)) return true;
    if (path.empty()) return false;

    // Every level from the top down, each ending before a separator; a root stays whole.
    const std::size_t root = RootLength(path);
    std::vector<std::string> levels;
    for (std::size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        if (i > root && !IsSeparator(path[i - 1])) levels.push_back(path.substr(0, i));
    }
    if (levels.empty()) return false;

    // Only the last level counts; the ones above may well be there already.
    bool madeLast = false;
    for (const std::string& level : levels) madeLast = platform::MakeFolder(level);
    // Several jobs share one save folder: one that another job made a moment ago is as good.
    return madeLast || platform::IsFolder(path);
}
