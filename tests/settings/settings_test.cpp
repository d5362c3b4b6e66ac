// LoadSettings / SaveSettings against a real settings file in a temporary folder.
#include "app/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "temp_registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::kRegBinary;
using platform::kRegSz;
using platform::RegistryValue;

// Five of the AppSettings fields, gathered so ExpectFields can compare them one by one with a
// separate failure for each.
struct Fields {
    std::string savedDir;
    std::int32_t hue, satu, delVideoCheck, type;
};

Fields Read(const AppSettings& settings) {
    return {settings.GetSavedDir(), settings.HUE, settings.Satu, settings.DelVideoCheck,
            settings.Type};
}

void ExpectFields(const AppSettings& settings, const Fields& expected) {
    const Fields actual = Read(settings);
    EXPECT_EQ(actual.savedDir, expected.savedDir);
    EXPECT_EQ(actual.hue, expected.hue);
    EXPECT_EQ(actual.satu, expected.satu);
    EXPECT_EQ(actual.delVideoCheck, expected.delVideoCheck);
    EXPECT_EQ(actual.type, expected.type);
}

// What a fresh AppSettings holds with no settings file and no user-dirs.dirs: the Music folder
// under the home folder, HUE 32, Satu 88, DelVideoCheck 1 and Type 0.
Fields Defaults() {
    return {platform::HomeDirectory() + "/Music", 32, 88, 1, 0};
}

// Encodes text as REG_SZ data: each UTF-16 unit as two little-endian bytes, then a NUL unit, so
// u"/x" gives 2f,00,78,00,00,00.
Bytes Sz(std::u16string_view text) {
    Bytes data;
    for (const char16_t unit : text) {
        data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.insert(data.end(), {0, 0});
    return data;
}

using SettingsFile = TempRegistry;

// Loading with no file changes nothing and creates no file; the first save then writes the key
// with six values in a fixed order, SavedDir as a string and each number as four little-endian
// REG_BINARY bytes, so 32 is 20,00,00,00 and 88 is 58,00,00,00.
TEST_F(SettingsFile, FirstRunKeepsDefaultsAndSaveWritesExactTypesAndLengths) {
    AppSettings settings;
    LoadSettings(settings);
    ExpectFields(settings, Defaults());
    EXPECT_FALSE(std::filesystem::exists(file_)) << "loading must not create the file";

    SaveSettings(settings);
    const std::string home = platform::HomeDirectory();
    const std::string expected = AsRegedit(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings]\n"
        "\"SavedDir\"=\"" +
        home +
        "/Music\"\n"
        "\"HUE\"=hex:20,00,00,00\n"
        "\"Satu\"=hex:58,00,00,00\n"
        "\"DelVideoCheck\"=hex:01,00,00,00\n"
        "\"Type\"=hex:00,00,00,00\n"
        "\"UpdateCheck\"=hex:01,00,00,00\n\n");
    EXPECT_EQ(ReadBytes(file_), expected);

    const platform::RegFile saved = Saved();
    const auto* key = saved.FindKey(kSettingsSection);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 6u);
    const std::u16string dir = platform::Utf8ToUtf16(home + "/Music");
    EXPECT_EQ(*key->FindValue("SavedDir"), (RegistryValue{kRegSz, Sz(dir)}));
    // The length counts the terminating NUL unit: a folder of n UTF-16 units stores 2n+2 bytes.
    EXPECT_EQ(key->FindValue("SavedDir")->data.size(), (dir.size() + 1) * 2);
    EXPECT_EQ(*key->FindValue("HUE"), (RegistryValue{kRegBinary, {0x20, 0, 0, 0}}));
    EXPECT_EQ(*key->FindValue("Satu"), (RegistryValue{kRegBinary, {0x58, 0, 0, 0}}));
    EXPECT_EQ(*key->FindValue("DelVideoCheck"), (RegistryValue{kRegBinary, {1, 0, 0, 0}}));
    EXPECT_EQ(*key->FindValue("Type"), (RegistryValue{kRegBinary, {0, 0, 0, 0}}));
    EXPECT_EQ(*key->FindValue("UpdateCheck"), (RegistryValue{kRegBinary, {1, 0, 0, 0}}));
    // No other file is left beside the settings file.
    EXPECT_TRUE(OtherFiles().empty());
}

// Covers an empty folder, quotes and backslashes the text form must escape, a character beyond the
// basic plane that needs a surrogate pair, and the extremes of int32; each folder must be stored
// as its exact UTF-16 bytes and every field load back unchanged.
TEST_F(SettingsFile, SavedValuesComeBackUnchanged) {
    struct Case {
        const char* label;
        std::string savedDir;
        std::int32_t numbers[4];
    };
    const Case cases[] = {
        {"empty folder", "", {0, 84, 0, 1}},
        {"quotes and backslashes", "C:\\Users\\\"me\"\\", {359, 200, 1, 0}},
        {"beyond the basic plane",
         "/home/zoë/Vidéos/\xF0\x9F\x8E\xB5",
         {-1, INT32_MIN, INT32_MAX, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppSettings written;
        written.SetSavedDir(c.savedDir);
        written.HUE = c.numbers[0];
        written.Satu = c.numbers[1];
        written.DelVideoCheck = c.numbers[2];
        written.Type = c.numbers[3];
        SaveSettings(written);

        const platform::RegFile saved = Saved();
        const RegistryValue* dir = saved.FindKey(kSettingsSection)->FindValue("SavedDir");
        EXPECT_EQ(dir->data, Sz(platform::Utf8ToUtf16(c.savedDir)));

        AppSettings read;
        LoadSettings(read);
        ExpectFields(read, Read(written));
    }
}

// An empty folder is still written as a string holding only its NUL unit, not as zero bytes.
TEST_F(SettingsFile, EmptySavedDirIsTwoBytesOfData) {
    AppSettings settings;
    settings.SetSavedDir("");
    SaveSettings(settings);
    EXPECT_EQ(*Saved().FindKey(kSettingsSection)->FindValue("SavedDir"),
              (RegistryValue{kRegSz, {0, 0}}));
}

// What each stored form loads as; fields not named in the value lines keep their defaults.
TEST_F(SettingsFile, LoadsEachStoredForm) {
    const Fields defaults = Defaults();
    struct Case {
        const char* label;
        std::string valueLines;
        Fields expected;
    };
    // Returns a copy of the defaults with one change applied, so each case states only the fields
    // it expects to differ.
    auto with = [&](auto change) {
        Fields f = defaults;
        change(f);
        return f;
    };
    // Integer fields take one to four bytes, whether dword, binary or string, read little-endian
    // and zero-extended, so hex:01,02,03 is 0x030201 and "A", stored as 41,00,00,00, is 0x41;
    // eight bytes or none keep the default. SavedDir takes only string types, REG_EXPAND_SZ
    // unexpanded; numbers are not range-checked and names match without case.
    const Case cases[] = {
        {"REG_DWORD read as a number", "\"HUE\"=dword:000000c8",
         with([](Fields& f) { f.hue = 200; })},
        {"8-byte REG_QWORD ignored", "\"Satu\"=hex(b):64,00,00,00,00,00,00,00", defaults},
        {"8-byte REG_BINARY ignored", "\"Satu\"=hex:64,00,00,00,00,00,00,00", defaults},
        {"REG_EXPAND_SZ used literally",
         "\"SavedDir\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,"
         "00,45,00,25,00,5c,00,56,00,00,00",
         with([](Fields& f) { f.savedDir = "%USERPROFILE%\\V"; })},
        {"SavedDir as REG_DWORD ignored", "\"SavedDir\"=dword:00000001", defaults},
        {"SavedDir as REG_BINARY ignored", "\"SavedDir\"=hex:41,00,00,00", defaults},
        {"out-of-range numbers kept", "\"Satu\"=hex:f4,01,00,00\n\"Type\"=hex:07,00,00,00",
         with([](Fields& f) { f.satu = 500, f.type = 7; })},
        {"negative number", "\"HUE\"=hex:ff,ff,ff,ff", with([](Fields& f) { f.hue = -1; })},
        {"one value missing",
         "\"SavedDir\"=\"/srv/media\"\n\"Satu\"=hex:64,00,00,00\n"
         "\"DelVideoCheck\"=hex:00,00,00,00\n\"Type\"=hex:01,00,00,00",
         {"/srv/media", 32, 100, 0, 1}},
        // Short integer data is zero-extended, little-endian; no data at all keeps the default.
        {"one byte", "\"HUE\"=hex:2a", with([](Fields& f) { f.hue = 42; })},
        {"three bytes", "\"HUE\"=hex:01,02,03", with([](Fields& f) { f.hue = 0x030201; })},
        {"no bytes", "\"HUE\"=hex:", defaults},
        {"integer stored as a 1-character string", "\"Type\"=\"A\"",
         with([](Fields& f) { f.type = 0x41; })},
        // Text is read up to its first NUL or the end of its data.
        {"string without its NUL", "\"SavedDir\"=hex(1):2f,00,78,00",
         with([](Fields& f) { f.savedDir = "/x"; })},
        {"string with an inner NUL", "\"SavedDir\"=hex(1):2f,00,00,00,79,00,00,00",
         with([](Fields& f) { f.savedDir = "/"; })},
        {"string of odd length", "\"SavedDir\"=hex(1):2f,00,78",
         with([](Fields& f) { f.savedDir = "/x"; })},
        {"names in another case", "\"hue\"=hex:05,00,00,00", with([](Fields& f) { f.hue = 5; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSettingsKey(c.valueLines);
        // A fresh AppSettings per case, so its only source of non-default values is the lines just
        // written.
        AppSettings settings;
        LoadSettings(settings);
        ExpectFields(settings, c.expected);
    }
}

// The grid's column widths: kept once the user set them, read back as they were, and a damaged
// value leaves the grid at its usual widths.
TEST_F(SettingsFile, ColumnWidthsComeBackAndDamagedOnesAreIgnored) {
    // Widths are stored as one comma-joined REG_SZ string and read back to the same list.
    AppSettings written;
    written.ColumnWidths = {162, 239, 120, 74, 150};
    SaveSettings(written);
    const platform::RegFile saved = Saved();
    const RegistryValue* value = saved.FindKey(kSettingsSection)->FindValue("ColumnWidths");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, (RegistryValue{kRegSz, Sz(u"162,239,120,74,150")}));
    AppSettings read;
    LoadSettings(read);
    EXPECT_EQ(read.ColumnWidths, written.ColumnWidths);

    // Any flaw in the stored list, whether a zero, negative or huge width, a word, a trailing
    // comma, a space or a non-string type, drops the whole list rather than keeping its good
    // entries, so "90,0,30" gives none and the grid keeps its usual widths.
    const struct {
        const char* label;
        std::string line;
        std::vector<int> expected;
    } cases[] = {
        {"one column", "\"ColumnWidths\"=\"90\"", {90}},
        {"empty", "\"ColumnWidths\"=\"\"", {}},
        {"a word", "\"ColumnWidths\"=\"wide\"", {}},
        {"a width of nothing", "\"ColumnWidths\"=\"90,0,30\"", {}},
        {"negative", "\"ColumnWidths\"=\"90,-5\"", {}},
        {"past any screen", "\"ColumnWidths\"=\"90,999999999999\"", {}},
        {"trailing comma", "\"ColumnWidths\"=\"90,30,\"", {}},
        {"spaces", "\"ColumnWidths\"=\"90, 30\"", {}},
        {"as a number", "\"ColumnWidths\"=dword:00000050", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSettingsKey(c.line);
        AppSettings settings;
        LoadSettings(settings);
        EXPECT_EQ(settings.ColumnWidths, c.expected);
    }
}

// Only the settings key under HKEY_CURRENT_USER is read: a sibling key and the same path under
// HKEY_LOCAL_MACHINE are ignored, and with the key absent a value set before loading is kept.
TEST_F(SettingsFile, MissingKeyLeavesEverythingAlone) {
    WriteBytes(file_, AsRegedit("Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\Software\\Brackenfold\\Other]\n"
                                "\"HUE\"=hex:05,00,00,00\n\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Brackenfold\\Settings]\n"
                                "\"HUE\"=hex:06,00,00,00\n\n"));
    AppSettings settings;
    settings.HUE = 77;  // loading leaves the current values, not just the defaults
    LoadSettings(settings);
    Fields expected = Defaults();
    expected.hue = 77;
    ExpectFields(settings, expected);
}

// A regedit export loads with its escaped quotes and non-ASCII folder, and a save rewrites it in
// regedit's own form, UTF-16 with a byte order mark and CRLF lines.
TEST_F(SettingsFile, ExportFromRegeditLoadsAndEverythingElseSurvivesASave) {
    const std::string exported = ReadBytes(MELODRIFT_SETTINGS_DATA "/regedit_export.reg");
    WriteBytes(file_, exported);
    const platform::RegFile before = *platform::RegFile::Parse(exported);

    AppSettings settings;
    LoadSettings(settings);
    ExpectFields(settings, {"D:\\Música\\Clips \"2009\"", 180, 100, 0, 1});

    settings.HUE = 10;
    settings.SetSavedDir("/media/clips");
    SaveSettings(settings);

    const std::string bytes = ReadBytes(file_);
    ASSERT_TRUE(
        bytes.starts_with("\xFF\xFE"
                          "W\0i\0n\0d\0o\0w\0s\0"));
    EXPECT_NE(bytes.find(std::string("]\0\r\0\n\0", 6)), std::string::npos) << "CRLF lines";

    // Only the two changed values differ; every other key and value, in its order, is kept.
    platform::RegFile expected = before;
    auto* key = expected.FindKey(kSettingsSection);
    key->SetValue("HUE", {kRegBinary, {10, 0, 0, 0}});
    key->SetValue("SavedDir", {kRegSz, Sz(u"/media/clips")});
    key->SetValue("Satu", {kRegBinary, {100, 0, 0, 0}});       // written back as REG_BINARY
    key->SetValue("UpdateCheck", {kRegBinary, {1, 0, 0, 0}});  // the one value it lacked
    const platform::RegFile after = Saved();
    ASSERT_EQ(after.keys.size(), expected.keys.size());
    // Compared key by key and value by value, in order, so a dropped, added or reordered entry
    // shows where it happened.
    for (std::size_t k = 0; k < expected.keys.size(); ++k) {
        EXPECT_EQ(after.keys[k].path, expected.keys[k].path);
        ASSERT_EQ(after.keys[k].values.size(), expected.keys[k].values.size());
        for (std::size_t v = 0; v < expected.keys[k].values.size(); ++v) {
            EXPECT_EQ(after.keys[k].values[v].name, expected.keys[k].values[v].name);
            EXPECT_EQ(after.keys[k].values[v].value, expected.keys[k].values[v].value)
                << expected.keys[k].values[v].name;
        }
    }
}

// REGEDIT4 files are UTF-8 throughout, including the bytes of a hex(2) string, so c3,a9 reads as
// é; %HOME% is kept as written.
TEST_F(SettingsFile, OlderRegeditFormatInUtf8Loads) {
    WriteBytes(file_,
               "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings]\n"
               "\"SavedDir\"=hex(2):25,48,4f,4d,45,25,2f,c3,a9,00\n\"Type\"=dword:00000001\n");
    AppSettings settings;
    LoadSettings(settings);
    EXPECT_EQ(settings.GetSavedDir(), "%HOME%/é");
    EXPECT_EQ(settings.Type, 1);
}

// Each of these is not a file the store can understand in full: nothing is read from it, and
// the first save keeps it aside byte for byte before writing a fresh one.
TEST_F(SettingsFile, GarbledFileIsReadAsNoKeyAndKeptAsideOnSave) {
    const std::string goodKey =
        "[HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings]\n\"HUE\"=hex:05,00,00,00\n";
    const std::pair<const char*, std::string> cases[] = {
        {"no header", AsRegedit(goodKey)},
        {"binary noise", std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0\0\xff\xfe\x80",
                                     13)},
        {"unterminated string", AsRegedit("Windows Registry Editor Version 5.00\n\n" + goodKey +
                                          "\"SavedDir\"=\"C:\\\\\n")},
        {"bad hex",
         AsRegedit("Windows Registry Editor Version 5.00\n\n" + goodKey + "\"X\"=hex:0g\n")},
        {"value before any key",
         AsRegedit("Windows Registry Editor Version 5.00\n\"X\"=dword:00000001\n" + goodKey)},
        {"stray line", AsRegedit("Windows Registry Editor Version 5.00\n\n" + goodKey + "junk\n")},
        {"odd UTF-16 length",
         AsRegedit("Windows Registry Editor Version 5.00\n\n" + goodKey) + "x"},
        {"malformed UTF-8",
         "Windows Registry Editor Version 5.00\n\n" + goodKey + "\"X\"=\"\xC3\x28\"\n"},
        {"cut off in a key line", AsRegedit("Windows Registry Editor Version 5.00\n\n" + goodKey +
                                            "[HKEY_CURRENT_USER\\So")},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // The set-aside copy is removed first so each case checks its own bytes, not a numbered
        // copy beside an earlier one.
        std::filesystem::remove(folder_ / "user.reg.bad");
        WriteBytes(file_, bytes);

        AppSettings settings;
        LoadSettings(settings);
        ExpectFields(settings, Defaults());

        // The save keeps the unreadable file as user.reg.bad exactly as it was, then writes a
        // fresh key with all six values.
        SaveSettings(settings);
        EXPECT_EQ(ReadBytes(folder_ / "user.reg.bad"), bytes);
        EXPECT_EQ(Saved().FindKey(kSettingsSection)->values.size(), 6u);
    }
}

// A second set-aside never replaces the first: the later copy takes user.reg.bad.1 instead.
TEST_F(SettingsFile, EarlierSetAsideFileIsNotOverwritten) {
    WriteBytes(file_, "first garbage");
    SaveSettings(AppSettings{});
    WriteBytes(file_, "second garbage");
    SaveSettings(AppSettings{});
    EXPECT_EQ(ReadBytes(folder_ / "user.reg.bad"), "first garbage");
    EXPECT_EQ(ReadBytes(folder_ / "user.reg.bad.1"), "second garbage");
}

// A save that cannot be stored says why, once, and leaves whatever was there as it was.
TEST_F(SettingsFile, UnusableLocationIsToldAndTouchesNothing) {
    // The settings file is a folder: nothing to read, nothing can be saved, the folder stays.
    std::filesystem::create_directory(file_);
    // A file inside the folder shows that neither loading nor a failed save removes or replaces
    // what is there.
    WriteBytes(file_ / "keep", "mine");
    AppSettings settings;
    EXPECT_NE(LoadSettings(settings).find("not a regular file"), std::string::npos);
    ExpectFields(settings, Defaults());
    EXPECT_NE(SaveSettings(settings).find("settings not saved: cannot write"), std::string::npos);
    EXPECT_EQ(ReadBytes(file_ / "keep"), "mine");

    // Its folder cannot be made because a plain file stands in the way.
    WriteBytes(folder_ / "plain", "x");
    ::setenv("MELODRIFT_REGISTRY", (folder_ / "plain" / "user.reg").c_str(), 1);
    // Both calls report the system's ENOTDIR text, and the plain file in the way is left
    // unchanged.
    EXPECT_NE(LoadSettings(settings).find("Not a directory"), std::string::npos);
    EXPECT_NE(SaveSettings(settings).find("Not a directory"), std::string::npos);
    EXPECT_EQ(ReadBytes(folder_ / "plain"), "x");
}

// A full disk, as a file size limit stands in for it: the old file stays whole, and no
// temporary file is left behind.
TEST_F(SettingsFile, SaveOnAFullDiskIsToldAndKeepsTheOldFile) {
    AppSettings settings;
    ASSERT_EQ(SaveSettings(settings), "");
    const std::string before = ReadBytes(file_);

    // The file size limit drops to 100 bytes, below the saved file's size, and SIGXFSZ is ignored
    // so the write fails with EFBIG, reported as File too large, instead of the signal ending the
    // test; both are restored before any check.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    settings.HUE = 5;
    const std::string problem = SaveSettings(settings);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    // The message names the file and the system's reason; the previous file is unchanged and no
    // temporary file remains.
    EXPECT_NE(problem.find("settings not saved: cannot write " + file_.string()), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_TRUE(OtherFiles().empty());
}

// Missing parent folders are made on the first save, and a later save keeps the mode the user set
// instead of applying its own.
TEST_F(SettingsFile, SaveCreatesMissingFoldersAndKeepsTheFileMode) {
    const auto nested = folder_ / "a" / "b" / "user.reg";
    ::setenv("MELODRIFT_REGISTRY", nested.c_str(), 1);
    SaveSettings(AppSettings{});
    ASSERT_TRUE(std::filesystem::exists(nested));

    ::chmod(nested.c_str(), 0640);
    AppSettings changed;
    changed.HUE = 1;
    SaveSettings(changed);
    struct stat info {};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    // Masking with 07777 keeps only the permission bits, dropping the file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Only leftovers named after the settings file are removed; a temporary file of another name is
// kept.
TEST_F(SettingsFile, SaveClearsWhatAnInterruptedSaveLeftBehind) {
    WriteBytes(folder_ / "user.reg.tmp.4242.0", "half a file");
    WriteBytes(folder_ / "other.reg.tmp.1.0", "not ours");
    SaveSettings(AppSettings{});
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"other.reg.tmp.1.0"});
}

// With no folder stored, downloads go where the desktop keeps music and videos, as the user
// named those folders in user-dirs.dirs; a folder the user stored or set is never replaced.
TEST_F(SettingsFile, DefaultSaveFolderIsTheDesktopsOwn) {
    const std::string home = platform::HomeDirectory();
    struct Case {
        const char* label;
        std::string userDirs;  // the file's text; empty: no file
        std::string music, videos;
    };
    // Values must be quoted; $HOME followed by a slash or the end becomes the home folder,
    // backslash escapes keep \" and \$ literal, a trailing slash is dropped, relative paths, other
    // variables, comments, unquoted and unclosed values are skipped, CRLF ends a line, and the
    // later of two lines wins.
    const Case cases[] = {
        {"no file", "", home + "/Music", home + "/Videos"},
        {"as xdg-user-dirs writes it",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Videos/Clips\"\n",
         home + "/Musik", home + "/Videos/Clips"},
        {"absolute, quoted characters, trailing slash",
         "XDG_MUSIC_DIR=\"/srv/Ton \\\"Archiv\\\" \\$1\"\nXDG_VIDEOS_DIR=\"/srv/Filme/\"\n",
         "/srv/Ton \"Archiv\" $1", "/srv/Filme"},
        {"the home folder itself", "XDG_VIDEOS_DIR=\"$HOME/\"\n", home + "/Music", home},
        {"forms the file may not hold are skipped",
         "XDG_MUSIC_DIR=\"Musik\"\nXDG_VIDEOS_DIR=\"$HOMEVIDEOS/x\"\n"
         "# XDG_MUSIC_DIR=\"/commented\"\nXDG_MUSIC_DIR=/unquoted\nXDG_VIDEOS_DIR=\"/open\n",
         home + "/Music", home + "/Videos"},
        {"a later line wins", "XDG_MUSIC_DIR=\"/first\"\r\nXDG_MUSIC_DIR=\"/second\"\r\n",
         "/second", home + "/Videos"},
    };
    // Each case removes user-dirs.dirs from folder_/config and writes it only when the case has
    // text, so "no file" really has none.
    std::filesystem::create_directories(folder_ / "config");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(folder_ / "config" / "user-dirs.dirs");
        if (!c.userDirs.empty()) WriteBytes(folder_ / "config" / "user-dirs.dirs", c.userDirs);
        // Kind 0 is music and kind 1 is video.
        EXPECT_EQ(DefaultSaveFolder(0), c.music);
        EXPECT_EQ(DefaultSaveFolder(1), c.videos);

        // A first run: the default kind is music; video once the user picks it.
        AppSettings settings;
        LoadSettings(settings);
        EXPECT_EQ(settings.GetSavedDir(), c.music);
        // FollowKind moves a folder that was never stored or set to the new kind's default.
        settings.FollowKind(1);
        EXPECT_EQ(settings.GetSavedDir(), c.videos);

        // A stored kind without a stored folder.
        std::filesystem::remove(file_);
        WriteSettingsKey("\"Type\"=hex:01,00,00,00");
        AppSettings video;
        LoadSettings(video);
        EXPECT_EQ(video.GetSavedDir(), c.videos);
        std::filesystem::remove(file_);
    }

    // What was stored or set stays, whatever the kind.
    WriteSettingsKey("\"SavedDir\"=\"/mine\"\n\"Type\"=hex:01,00,00,00");
    AppSettings stored;
    LoadSettings(stored);
    // A folder loaded from the file or set by SetSavedDir is kept, and FollowKind returns false to
    // say it left it alone, even when it equals a default.
    EXPECT_FALSE(stored.FollowKind(0));
    EXPECT_EQ(stored.GetSavedDir(), "/mine");
    AppSettings set;
    set.SetSavedDir(platform::HomeDirectory() + "/Videos");
    EXPECT_FALSE(set.FollowKind(0));
    EXPECT_EQ(set.GetSavedDir(), platform::HomeDirectory() + "/Videos");
}

// A fresh AppSettings checks for updates; turning it off saves 0 as four REG_BINARY bytes and
// loads back as 0.
TEST_F(SettingsFile, UpdateCheckAtStartIsOnUntilTurnedOff) {
    AppSettings settings;
    EXPECT_EQ(settings.UpdateCheck, 1);
    settings.UpdateCheck = 0;
    SaveSettings(settings);
    EXPECT_EQ(*Saved().FindKey(kSettingsSection)->FindValue("UpdateCheck"),
              (RegistryValue{kRegBinary, {0, 0, 0, 0}}));
    AppSettings read;
    LoadSettings(read);
    EXPECT_EQ(read.UpdateCheck, 0);
}

// With MELODRIFT_REGISTRY unset, the file goes to Brackenfold/user.reg under XDG_CONFIG_HOME.
TEST_F(SettingsFile, DefaultLocationFollowsTheConfigFolder) {
    ::unsetenv("MELODRIFT_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    SaveSettings(AppSettings{});
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "Brackenfold" / "user.reg"));
}

}  // namespace
