#include <sys/stat.h>

#include <string>
#include <vector>

#include "jobs/download_job.h"
#include "platform/paths.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreateSaveDirectory(const std::string& path) {
    if (IsFolder(path)) return true;
    if (path.empty()) return false;

    std::string walk = path;
    if (walk.back() != platform::kPathSeparator) walk += platform::kPathSeparator;

    // Every level from the top down, each ending before a separator.
    std::vector<std::string> levels;
    std::string prefix;
    for (const char c : walk) {
        if (c == platform::kPathSeparator && !prefix.empty()) levels.push_back(prefix);
        prefix += c;
    }

    // Only the last level counts; the ones above may well be there already.
    bool madeLast = false;
    for (const std::string& level : levels) madeLast = mkdir(level.c_str(), 0777) == 0;
    // Several jobs share one save folder: one that another job made a moment ago is as good.
    return madeLast || IsFolder(path);
}
