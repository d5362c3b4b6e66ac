// The regedit file format on its own: what each written form means, what is refused, and that
// whatever the store writes reads back to the same types and bytes.
#include "platform/reg_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::RegFile;
using platform::RegistryValue;

// Builds a value from its type number and raw data bytes, so each expected value below fits on one
// line.
RegistryValue V(std::uint32_t type, std::vector<std::uint8_t> data) {
    return {type, std::move(data)};
}

// A version 5.00 header, a blank line and the key HKEY_CURRENT_USER\K; cases append their value
// lines under it, so every lookup goes through that key.
const std::string kHeader =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n";

// String forms become UTF-16LE with a terminating NUL unit, so "x" is type 1 with x,0,0,0;
// dword:2A is type 4 holding 42 little-endian; hex(N) keeps N as the type, and @ names the value
// with the empty name.
TEST(RegFile, ReadsEachValueForm) {
    struct Case {
        std::string lines;
        std::string name;
        std::optional<RegistryValue> value;  // nullopt: no such value
    };
    // The table also fixes the lenient readings: short dword and byte digits, spaces around names,
    // signs and commas, a trailing backslash continuing a hex list, a ';' comment after a value,
    // names matched without case so "A" overwrites "a", and "=-" deleting a value.
    const Case cases[] = {
        {R"("a"="x")", "a", V(1, {'x', 0, 0, 0})},
        {R"("a"="C:\\dir\\")", "a",
         V(1, {'C', 0, ':', 0, '\\', 0, 'd', 0, 'i', 0, 'r', 0, '\\', 0, 0, 0})},
        {R"("say \"hi\""="q\"")", "say \"hi\"", V(1, {'q', 0, '"', 0, 0, 0})},
        {R"("a"="")", "a", V(1, {0, 0})},
        {R"(@="d")", "", V(1, {'d', 0, 0, 0})},
        {"\"a\"=dword:0000002A", "a", V(4, {42, 0, 0, 0})},
        {"\"a\"=DWORD:ffffffff", "a", V(4, {0xff, 0xff, 0xff, 0xff})},
        {"\"a\"=dword:1", "a", V(4, {1, 0, 0, 0})},
        {"\"a\"=hex:de,ad", "a", V(3, {0xde, 0xad})},
        {"\"a\"=hex:", "a", V(3, {})},
        {"\"a\"=hex(0):", "a", V(0, {})},
        {"\"a\"=hex(b):01,00,00,00,00,00,00,00", "a", V(11, {1, 0, 0, 0, 0, 0, 0, 0})},
        {"\"a\"=hex(7):61,00,00,00,00,00", "a", V(7, {0x61, 0, 0, 0, 0, 0})},
        {"\"a\"=hex(ffff0001):1", "a", V(0xffff0001, {1})},
        {"  \"a\" = hex: 01 , 02 ", "a", V(3, {1, 2})},
        {"\"a\"=hex:01,\\\r\n  02,\\\r\n  03", "a", V(3, {1, 2, 3})},
        {"\"a\"=hex(2):41,00,\\\r\n  00,00\r\n\"b\"=dword:00000002", "a", V(2, {0x41, 0, 0, 0})},
        {"\"a\"=dword:00000001 ; note", "a", V(4, {1, 0, 0, 0})},
        {"\"a\"=\"one\"\r\n\"A\"=\"two\"", "a", V(1, {'t', 0, 'w', 0, 'o', 0, 0, 0})},
        {"\"a\"=\"gone\"\r\n\"a\"=-", "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const auto file = RegFile::Parse(kHeader + c.lines + "\r\n");
        ASSERT_TRUE(file.has_value());
        const RegistryValue* value = file->FindKey("HKEY_CURRENT_USER\\K")->FindValue(c.name);
        // Comparing optionals lets a deleted value match nullopt, while a found value must match
        // in both type and bytes.
        EXPECT_EQ(value ? std::optional(*value) : std::nullopt, c.value);
    }
}

// Parsing is all or nothing: each input has a single flaw, and any such flaw makes Parse return no
// file rather than the part it could read.
TEST(RegFile, RefusesWhatItCannotReadInFull) {
    const std::pair<const char*, std::string> cases[] = {
        {"big-endian UTF-16", std::string("\xFE\xFF\0W", 4)},
        {"unknown version", "Windows Registry Editor Version 4.00\r\n"},
        {"empty key name", "REGEDIT4\r\n[]\r\n"},
        {"empty path component", "REGEDIT4\r\n[HKEY_CURRENT_USER\\\\A]\r\n"},
        {"trailing backslash", "REGEDIT4\r\n[HKEY_CURRENT_USER\\]\r\n"},
        {"unclosed key", "REGEDIT4\r\n[HKEY_CURRENT_USER\r\n"},
        {"unclosed type", kHeader + "\"a\"=hex(b:01\r\n"},
        {"nine-digit dword", kHeader + "\"a\"=dword:123456789\r\n"},
        {"three-digit byte", kHeader + "\"a\"=hex:123\r\n"},
        {"unknown form", kHeader + "\"a\"=qword:1\r\n"},
        {"text after a string", kHeader + "\"a\"=\"x\" y\r\n"},
        {"unknown escape", kHeader + "\"a\"=\"\\q\"\r\n"},
        {"no equals sign", kHeader + "\"a\" \"x\"\r\n"},
        {"NUL inside", kHeader + std::string("\"a\"=\"x\0\"\r\n", 9)},
        {"unpaired surrogate", std::string("\xFF\xFE"
                                           "R\0E\0G\0E\0D\0I\0T\0"
                                           "4\0\r\0\n\0\0\xD8",
                                           24)},
    };
    for (const auto& [label, bytes] : cases) {
        EXPECT_FALSE(RegFile::Parse(bytes).has_value()) << label;
    }
    // Empty input still parses, as a file with no key, and blank or ';' comment lines may come
    // before the header.
    EXPECT_TRUE(RegFile::Parse("").has_value()) << "an empty file holds no key";
    EXPECT_TRUE(RegFile::Parse("\r\n; only a comment\r\nREGEDIT4\r\n").has_value());
}

// A [-path] line drops that key and every key below it, matched without case and by whole path
// components, so A and A\B go but AB stays; values after it are ignored, and a key named again in
// another case merges into the first.
TEST(RegFile, KeysMatchWithoutCaseAndDeletionsApply) {
    const auto file = RegFile::Parse(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\A\\B]\r\n\"x\"=dword:00000001\r\n\r\n"
        "[HKEY_CURRENT_USER\\AB]\r\n\r\n"
        "[HKEY_CURRENT_USER\\C]\r\n\"y\"=dword:00000002\r\n\r\n"
        "[-HKEY_CURRENT_USER\\a]\r\n\"ignored\"=dword:00000003\r\n\r\n"
        "[hkey_current_user\\c]\r\n\"z\"=dword:00000004\r\n");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->HasKey("HKEY_CURRENT_USER\\A"));
    EXPECT_FALSE(file->HasKey("HKEY_CURRENT_USER\\A\\B"));
    EXPECT_TRUE(file->HasKey("HKEY_CURRENT_USER\\AB"));
    EXPECT_TRUE(file->HasKey("hkey_current_user")) << "a parent of a listed key exists";
    // The keys left are AB and C, with the lower-case c folded into C.
    ASSERT_EQ(file->keys.size(), 2u) << "a key listed twice is one key";
    EXPECT_EQ(file->FindKey("HKEY_CURRENT_USER\\C")->values.size(), 2u);
}

// Reading one key keeps that key and the keys below it, with every deletion applied, and still
// refuses a file that is damaged elsewhere.
TEST(RegFile, ReadingOneKeyKeepsItsBranchAndChecksTheRest) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\A\\B]\r\n\"x\"=dword:00000001\r\n\r\n"
        "[HKEY_CURRENT_USER\\C]\r\n\"y\"=dword:00000002\r\n\r\n"
        "[HKEY_CURRENT_USER\\C\\D]\r\n\"w\"=dword:00000005\r\n\r\n"
        "[HKEY_CURRENT_USER\\CD]\r\n\"v\"=dword:00000006\r\n\r\n"
        "[-HKEY_CURRENT_USER\\a]\r\n\r\n"
        "[HKEY_CURRENT_USER\\A]\r\n\"again\"=dword:00000007\r\n\r\n"
        "[hkey_current_user\\c]\r\n\"z\"=dword:00000004\r\n";
    // The lower-case path still matches C; the result holds C, with y and z merged, and C\D, but
    // not CD, which only shares a prefix.
    const auto c = RegFile::ParseKey(text, "HKEY_CURRENT_USER\\c");
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->keys.size(), 2u);
    EXPECT_EQ(c->FindKey("HKEY_CURRENT_USER\\C")->values.size(), 2u);
    EXPECT_TRUE(c->FindKey("HKEY_CURRENT_USER\\C\\D"));
    // A is deleted and then listed again, so its later value survives while A\B does not return.
    const auto a = RegFile::ParseKey(text, "HKEY_CURRENT_USER\\A");
    ASSERT_TRUE(a.has_value());
    EXPECT_FALSE(a->HasKey("HKEY_CURRENT_USER\\A\\B"));
    ASSERT_TRUE(a->FindKey("HKEY_CURRENT_USER\\A"));
    EXPECT_TRUE(a->FindKey("HKEY_CURRENT_USER\\A")->FindValue("again"));
    // An empty path asks for every key, so the count matches a full Parse.
    EXPECT_EQ(RegFile::ParseKey(text, "")->keys.size(), RegFile::Parse(text)->keys.size());
    // A bad value under E, outside the branch asked for, still makes ParseKey refuse.
    EXPECT_FALSE(RegFile::ParseKey(text + "[HKEY_CURRENT_USER\\E]\r\n\"q\"=qword:1\r\n",
                                   "HKEY_CURRENT_USER\\C"));
}

// A file is turned into text in pieces of 64 Ki units: a character cut by a piece's end reads
// whole, in UTF-16 (a surrogate pair) and in UTF-8 (a sequence of four bytes).
TEST(RegFile, CharactersAcrossPiecesReadWhole) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
    // The padding before it puts the pair's halves on both sides of the first piece's end as
    // the store writes the file (UTF-16), or the sequence's bytes as REGEDIT4 holds it (UTF-8).
    for (const std::size_t padding : {65457u, 65485u, 65486u, 65487u}) {
        SCOPED_TRACE(padding);
        const std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"pad\"=\"" +
                                 std::string(padding, 'p') + "\"\r\n\"a\"=\"" + smile + "\"\r\n";
        const auto utf8 = RegFile::Parse(text);
        ASSERT_TRUE(utf8.has_value());
        // Copying the parsed key into a new RegFile makes Serialize write it in the store's UTF-16
        // form for the second reading.
        RegFile file;
        file.AddKey("HKEY_CURRENT_USER\\K") = utf8->keys.at(0);
        const auto utf16 = RegFile::Parse(file.Serialize());
        ASSERT_TRUE(utf16.has_value());
        for (const RegFile* parsed : {&*utf8, &*utf16}) {
            const RegistryValue* value = parsed->FindKey("HKEY_CURRENT_USER\\K")->FindValue("a");
            ASSERT_TRUE(value);
            // The UTF-16 surrogate pair of U+1F600, each unit little-endian, then a NUL unit.
            EXPECT_EQ(*value, V(1, {0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
        }
    }
}

// Each value is one a text form could garble: names with quotes, backslashes or a line break,
// strings without their NUL or with an inner NUL or unpaired surrogate, a three-byte dword, an
// unnamed type number; all must come back in the same order.
TEST(RegFile, EverythingWrittenReadsBackTheSame) {
    std::vector<std::uint8_t> large(300);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    RegFile file;
    auto& key = file.AddKey("HKEY_CURRENT_USER\\Software\\Zoë \"quoted\"\\back\\slash");
    key.SetValue("", {1, {'d', 0, 0, 0}});
    key.SetValue("with \"quotes\" and \\ backslash", {1, {'\\', 0, '"', 0, 0, 0}});
    key.SetValue("line\r\nbreak", {4, {1, 2, 3, 4}});
    key.SetValue("sz without NUL", {1, {'a', 0, 'b', 0}});
    key.SetValue("sz with inner NUL", {1, {'a', 0, 0, 0, 'b', 0, 0, 0}});
    key.SetValue("sz with a line break", {1, {'a', 0, '\n', 0, 0, 0}});
    key.SetValue("sz of odd length", {1, {'a', 0, 0}});
    key.SetValue("sz unpaired surrogate", {1, {0x00, 0xD8, 0, 0}});
    key.SetValue("short dword", {4, {1, 2, 3}});
    key.SetValue("large", {3, large});
    key.SetValue("expand", {2, {'%', 0, 'A', 0, '%', 0, 0, 0}});
    key.SetValue("odd type", {0x1234, {9}});
    key.SetValue("empty", {3, {}});
    file.AddKey("HKEY_LOCAL_MACHINE\\Other").SetValue("q", {11, {1, 0, 0, 0, 0, 0, 0, 0}});

    const std::string bytes = file.Serialize();
    const auto back = RegFile::Parse(bytes);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->keys.size(), file.keys.size());
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        EXPECT_EQ(back->keys[k].path, file.keys[k].path);
        ASSERT_EQ(back->keys[k].values.size(), file.keys[k].values.size());
        for (std::size_t v = 0; v < file.keys[k].values.size(); ++v) {
            EXPECT_EQ(back->keys[k].values[v].name, file.keys[k].values[v].name);
            EXPECT_EQ(back->keys[k].values[v].value, file.keys[k].values[v].value)
                << file.keys[k].values[v].name;
        }
    }

    // As regedit writes: long hex lists broken after a comma, continued on indented lines.
    std::string text;
    // Starting at 2 skips the byte order mark, and every other byte is the low byte of a UTF-16LE
    // unit, which for ASCII is the character itself.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 80u) << line;
        // A line ending in a backslash without =hex continues a hex list, and every continuation
        // must be indented two spaces.
        if (line.ends_with('\\') && line.find("=hex") == std::string::npos) {
            EXPECT_TRUE(line.starts_with("  ")) << line;
        }
        start = end + 2;
    }
    EXPECT_GT(lines, 20u);
    // A string without its final NUL and a three-byte dword are written as hex(type) lists so
    // their bytes survive; a name's CRLF is escaped as \r\n, dword bytes 01,02,03,04 print as
    // 04030201, and expand strings print as hex(2).
    EXPECT_NE(text.find("\"sz without NUL\"=hex(1):61,00,62,00\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"short dword\"=hex(4):01,02,03\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"line\\r\\nbreak\"=dword:04030201\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"d\"\r\n"), std::string::npos);
}

}  // namespace
