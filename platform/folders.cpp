/*
 * Converts between UTF-8 text and filesystem paths, and builds folder checks, folder making,
 * absolute paths and file opening on that conversion. Filesystem errors go into a std::error_code
 * and are never thrown.
 */
#include "platform/folders.h"

#include <system_error>

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view path) {
    // Each byte becomes one char8_t unchanged, so the path reads the text as UTF-8.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(PathFromUtf8(path), error);
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    // False also when the folder already existed.
    return std::filesystem::create_directory(PathFromUtf8(path), error) && !error;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    return PathToUtf8(absolute.lexically_normal().make_preferred());
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::filesystem::path wide = PathFromUtf8(path);
    const std::string modeText(mode);
    // Each mode byte widens to one wide character, so "rb" becomes L"rb".
    return _wfopen(wide.c_str(), std::wstring(modeText.begin(), modeText.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace platform
