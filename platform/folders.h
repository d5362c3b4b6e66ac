#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Folders and paths by UTF-8 text. std::filesystem takes a narrow string in the system's
// code page, which on Windows is not UTF-8: every path goes through PathFromUtf8 instead.
namespace platform {

std::filesystem::path PathFromUtf8(std::string_view path);
std::string PathToUtf8(const std::filesystem::path& path);

bool IsFolder(const std::string& path);
// Makes one folder; true when this call made it.
bool MakeFolder(const std::string& path);
// path made absolute against the current folder and normalised, with the platform's
// separators; path itself when that fails or path is empty.
std::string AbsolutePath(const std::string& path);
// std::fopen by UTF-8 path.
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);

}  // namespace platform
