/*
 * Finds, for a Linux-like system, the running program's folder, the home and configuration
 * folders, environment values and the desktop's named user folders. UserFolder reads
 * user-dirs.dirs line by line, cutting blanks with Trimmed and turning each quoted value into a
 * folder with QuotedFolder. HomeDirectory both expands "$HOME" in those values and builds the
 * fallback path.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths.h"

namespace platform {

std::string ProgramDirectory() {
    std::error_code error;
    // /proc/self/exe links to the running program file; if it cannot be read, "." (the current
    // folder) stands in.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return self.parent_path().string();
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The password database is asked only when HOME is unset or empty.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string ConfigDirectory() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return config;
    // For example, with HOME=/home/u and no XDG_CONFIG_HOME this gives /home/u/.config.
    return HomeDirectory() + "/.config";
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Trailing "\r" is cut too, so a file with CRLF line ends still matches: "  A=1\r" gives
    // "A=1".
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// The folder of one line's quoted value: "$HOME/sub" or "/absolute", with the shell's
// backslash escapes; empty for anything else (the file's own rule: no other form is valid).
std::string QuotedFolder(std::string_view value) {
    // A value must open with a quote and hold at least one more character.
    if (value.size() < 2 || value.front() != '"') return {};
    std::string text;
    for (std::size_t at = 1; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '"') {
            // "$HOME" is replaced only as a whole word: "$HOME/Music" becomes the home path plus
            // "/Music", while "$HOMEX" is kept and then rejected as not absolute.
            if (text.starts_with("$HOME") && (text.size() == 5 || text[5] == '/'))
                text.replace(0, 5, HomeDirectory());
            else if (!text.starts_with('/'))
                return {};
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            // Trailing slashes are cut, but a lone "/" stays.
            return text;
        }
        // A backslash makes the next character literal, so an escaped quote does not close the
        // value.
        if (c == '\\' && at + 1 < value.size()) ++at;
        text += value[at];
    }
    return {};  // no closing quote
}

}  // namespace

std::string UserFolder(std::string_view name, std::string_view fallback) {
    std::ifstream file(ConfigDirectory() + "/user-dirs.dirs");
    std::string folder;
    for (std::string line; std::getline(file, line);) {
        const std::string_view text = Trimmed(line);
        const auto equals = text.find('=');
        // Comment lines and lines without "=" are skipped.
        if (text.starts_with('#') || equals == std::string_view::npos) continue;
        if (Trimmed(text.substr(0, equals)) != name) continue;
        // A later line wins, as it would in the shell that reads the file.
        if (std::string found = QuotedFolder(Trimmed(text.substr(equals + 1))); !found.empty())
            folder = std::move(found);
    }
    if (!folder.empty()) return folder;
    // For example, fallback "Music" gives the home folder plus "/Music".
    return HomeDirectory() + "/" + std::string(fallback);
}

}  // namespace platform
