#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/reg_file.h"
#include "platform/utf16.h"
#include "tests/support/temp_folder.h"

// A fresh folder per test with MELODRIFT_REGISTRY pointing at user.reg inside it, and a
// config folder of its own (empty: no user-dirs.dirs names the desktop's folders).
class TempRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("MELODRIFT_REGISTRY", file_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("MELODRIFT_REGISTRY");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    static void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // UTF-16LE with a byte order mark and CRLF lines, as regedit writes.
    static std::string AsRegedit(const std::string& text) {
        std::string crlf;
        for (const char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : platform::Utf8ToUtf16(crlf)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }
    // The settings key with these value lines, in a regedit-style file.
    void WriteSettingsKey(const std::string& valueLines) {
        WriteBytes(file_, AsRegedit("Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings]\n" +
                                    valueLines + "\n"));
    }
    platform::RegFile Saved() const {
        auto parsed = platform::RegFile::Parse(ReadBytes(file_));
        EXPECT_TRUE(parsed.has_value()) << "the saved file does not parse";
        return parsed.value_or(platform::RegFile{});
    }
    // Names in the folder besides the file and its lock: leftovers of a save.
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.reg" && name != "user.reg.lock") names.push_back(name);
        }
        return names;
    }

    testsupport::TempFolder temp_;
    const std::filesystem::path folder_ = temp_.Path();
    const std::filesystem::path file_ = folder_ / "user.reg";
};

inline constexpr const char* kSettingsSection =
    "HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings";
