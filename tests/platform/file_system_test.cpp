#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::FileExists;
using platform::FileOutcome;
using platform::OutputFile;
using platform::RenameNoReplace;

// Bytes that tell where they stand in a file, and in which of several.
std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 251);
    return bytes;
}

// Writes bytes in pieces of the given size (the last one shorter); false when a write fails.
bool WriteInPieces(OutputFile& file, const std::string& bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        if (!file.Write(bytes.data() + at, std::min(piece, bytes.size() - at))) return false;
    }
    return true;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file made and written by this process, closed; nothing when that fails.
std::unique_ptr<OutputFile> MadeFile(const fs::path& path, const std::string& text) {
    FileOutcome outcome;
    auto made = OutputFile::CreateExclusive(path.string(), outcome);
    if (!made || !made->Write(text.data(), text.size()) || !made->Close()) return nullptr;
    return made;
}

TEST(OutputFileTest, WritesEveryByteOfSmallAndLargePiecesInOrder) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "out.bin").string();
    FileOutcome outcome;
    auto file = OutputFile::CreateExclusive(path, outcome);
    ASSERT_TRUE(file) << outcome.errorText;
    std::string expected;
    // Pieces below, at and far above the buffer's size, so every path of the buffer is taken.
    for (const std::size_t size :
         {std::size_t{4095}, std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{7}}) {
        const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(file->Write(piece.data(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(file->Close()) << file->ErrorText();
    EXPECT_EQ(Contents(path), expected);
}

// A long file is written on a thread of its own: pieces of odd sizes cross its buffers' edges,
// and a restart drops what was written as well as what waits to be.
TEST(OutputFileTest, ALongFileHoldsEveryByteInOrderAlsoAfterARestart) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "long.bin").string();
    FileOutcome outcome;
    auto file = OutputFile::CreateExclusive(path, outcome);
    ASSERT_TRUE(file) << outcome.errorText;
    ASSERT_TRUE(WriteInPieces(*file, Pattern(3 << 20, 'x'), 16391));
    ASSERT_TRUE(file->Restart()) << file->ErrorText();
    const std::string expected = Pattern((5 << 20) + 123, 'a');
    ASSERT_TRUE(WriteInPieces(*file, expected, 16384 + 7));
    EXPECT_EQ(file->Size(), expected.size());
    ASSERT_TRUE(file->Close()) << file->ErrorText();
    EXPECT_EQ(file->SizeOnDisk(), expected.size());
    EXPECT_TRUE(Contents(path) == expected);
}

// Long files at once, more than are written on threads of their own: each holds its own bytes.
TEST(OutputFileTest, ManyLongFilesAtOnceEachHoldTheirOwnBytes) {
    testsupport::TempFolder folder;
    constexpr int kFiles = 12;
    std::vector<std::thread> writers;
    std::atomic<int> written{0};
    for (int i = 0; i < kFiles; ++i) {
        writers.emplace_back([&, i] {
            FileOutcome outcome;
            auto file =
                OutputFile::CreateExclusive((folder.Path() / std::to_string(i)).string(), outcome);
            if (file && WriteInPieces(*file, Pattern(3 << 20, static_cast<char>(i)), 65536 + i) &&
                file->Close()) {
                ++written;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(written.load(), kFiles);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(Contents(folder.Path() / std::to_string(i)) ==
                    Pattern(3 << 20, static_cast<char>(i)))
            << i;
    }
}

// A file that stops taking bytes long after its start (a full disk, a size limit) fails the
// write that comes next or the close, with the system's text; nothing hangs.
TEST(OutputFileTest, AFileThatStopsTakingBytesLateIsAFailureWithTheSystemsText) {
    constexpr rlim_t kLimit = 3 << 20;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = kLimit;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "limited.bin").string();
    FileOutcome outcome;
    auto file = OutputFile::CreateExclusive(path, outcome);
    ASSERT_TRUE(file) << outcome.errorText;
    const bool allWritten = WriteInPieces(*file, Pattern(16 << 20, 'q'), 16384);
    const bool closed = file->Close();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(allWritten && closed);
    EXPECT_EQ(file->ErrorText(), std::strerror(EFBIG));
    EXPECT_EQ(file->SizeOnDisk(), kLimit);
    EXPECT_TRUE(Contents(path) == Pattern(kLimit, 'q'));
}

TEST(OutputFileTest, ExclusiveCreationNeverTouchesWhatHoldsTheName) {
    testsupport::TempFolder folder;
    const fs::path earlier = folder.Path() / "Keep Me.mp4";
    WriteText(earlier, "complete earlier file");
    const fs::path dangling = folder.Path() / "link.part";
    fs::create_symlink(folder.Path() / "elsewhere", dangling);

    for (const fs::path& taken : {earlier, dangling}) {
        FileOutcome outcome;
        EXPECT_FALSE(OutputFile::CreateExclusive(taken.string(), outcome)) << taken;
        EXPECT_TRUE(outcome.nameTaken) << taken;
        EXPECT_FALSE(outcome.errorText.empty());
    }
    EXPECT_EQ(Contents(earlier), "complete earlier file");
    EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere"));  // the link was not followed
}

TEST(OutputFileTest, OneNameGoesToExactlyOneOfManyWritersAtOnce) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "Same Title.mp4.part").string();
    std::atomic<int> winners{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 30; ++i) {
        writers.emplace_back([&] {
            FileOutcome outcome;
            if (auto file = OutputFile::CreateExclusive(path, outcome)) {
                ++winners;
                file->Close();
            } else {
                EXPECT_TRUE(outcome.nameTaken) << outcome.errorText;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(winners.load(), 1);
}

TEST(OutputFileTest, ALostByteIsAFailureWithTheSystemsText) {
    FileOutcome outcome;
    auto file = OutputFile::CreateOrTruncate("/dev/full", outcome);
    ASSERT_TRUE(file) << outcome.errorText;
    const std::string piece(4095, 'x');
    EXPECT_TRUE(file->Write(piece.data(), piece.size()));  // still in the buffer
    EXPECT_FALSE(file->Close());
    EXPECT_EQ(file->ErrorText(), "No space left on device");
}

TEST(FileSystemTest, RenameNoReplaceMovesOnlyToAFreeName) {
    testsupport::TempFolder folder;
    const fs::path part = folder.Path() / "a.mp4.part";
    const fs::path taken = folder.Path() / "taken.mp4";
    const fs::path free = folder.Path() / "a.mp4";
    WriteText(part, "new");
    WriteText(taken, "old");

    const FileOutcome refused = RenameNoReplace(part.string(), taken.string());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.nameTaken);
    EXPECT_EQ(Contents(taken), "old");
    EXPECT_EQ(Contents(part), "new");

    EXPECT_TRUE(RenameNoReplace(part.string(), free.string()));
    EXPECT_EQ(Contents(free), "new");
    EXPECT_FALSE(FileExists(part.string()));
    EXPECT_TRUE(platform::RemoveFile(free.string()));
    EXPECT_FALSE(FileExists(free.string()));
}

// Whatever holds a name in place of the plain file made there (a FIFO, a link, a second name of
// a file elsewhere, a folder, another file) is never waited on, read as a note, continued or
// published, and stays as it was; the file made is published without replacing anything.
TEST(FileSystemTest, OnlyThePlainFileMadeIsReadContinuedOrPublished) {
    enum Kind { Made, Fifo, Link, HardLink, Folder, OtherFile };
    struct Case {
        const char* name;
        Kind kind;
        bool readable;     // a regular file, read as it is
        bool continuable;  // a regular file with one name
    };
    const Case cases[] = {
        {"the file made", Made, true, true}, {"FIFO", Fifo, false, false},
        {"link", Link, false, false},        {"second name", HardLink, true, false},
        {"folder", Folder, false, false},    {"other file", OtherFile, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testsupport::TempFolder folder;
        const fs::path part = folder.Path() / "a.mp4.part";
        const fs::path elsewhere = folder.Path() / "elsewhere";
        WriteText(elsewhere, "precious");
        const auto made = MadeFile(part, "bytes");
        ASSERT_TRUE(made);
        if (test.kind != Made) fs::remove(part);
        switch (test.kind) {
            case Made:
                break;
            case Fifo:
                ASSERT_EQ(mkfifo(part.c_str(), 0666), 0);
                break;
            case Link:
                fs::create_symlink(elsewhere, part);
                break;
            case HardLink:
                fs::create_hard_link(elsewhere, part);
                break;
            case Folder:
                fs::create_directory(part);
                break;
            case OtherFile:
                WriteText(part, "bytes");
                break;
        }
        EXPECT_EQ(platform::ReadSmallFile(part.string(), 64).has_value(), test.readable);
        std::FILE* reading = platform::OpenForReading(part.string());
        EXPECT_EQ(reading != nullptr, test.readable);
        if (reading) std::fclose(reading);
        FileOutcome outcome;
        EXPECT_EQ(OutputFile::OpenToContinue(part.string(), outcome) != nullptr, test.continuable);

        EXPECT_EQ(platform::NamesTheFile(part.string(), made->Identity()), test.kind == Made);
        const fs::path final = folder.Path() / "a.mp4";
        const FileOutcome published =
            platform::PublishFile(part.string(), made->Identity(), final.string());
        EXPECT_EQ(published.ok, test.kind == Made);
        if (test.kind == Made) {
            EXPECT_EQ(Contents(final), "bytes");
            EXPECT_FALSE(FileExists(part.string()));
        } else {
            EXPECT_EQ(published.errorText, platform::kReplacedFileText);
            EXPECT_FALSE(FileExists(final.string()));
            EXPECT_TRUE(FileExists(part.string()));
        }
        EXPECT_EQ(Contents(elsewhere), "precious");
    }
}

// A note is a small file: anything larger is not read at all.
TEST(FileSystemTest, ASmallFileIsReadOnlyUpToItsLimit) {
    testsupport::TempFolder folder;
    const fs::path path = folder.Path() / "note";
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{100}, std::size_t{101}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        WriteText(path, std::string(size, 'n'));
        const auto read = platform::ReadSmallFile(path.string(), 100);
        EXPECT_EQ(read.has_value(), size <= 100);
        if (read) {
            EXPECT_EQ(read->size(), size);
        }
    }
    EXPECT_FALSE(platform::ReadSmallFile((folder.Path() / "missing").string(), 100));
}

// The file made is published under a free name only; a taken one stays as it was.
TEST(FileSystemTest, PublishingNeverReplacesAnything) {
    testsupport::TempFolder folder;
    const fs::path part = folder.Path() / "a.mp4.part";
    const fs::path taken = folder.Path() / "a.mp4";
    WriteText(taken, "first");
    const auto made = MadeFile(part, "second");
    ASSERT_TRUE(made);
    const FileOutcome refused =
        platform::PublishFile(part.string(), made->Identity(), taken.string());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.nameTaken);
    EXPECT_EQ(Contents(taken), "first");
    EXPECT_EQ(Contents(part), "second");
}

TEST(FileSystemTest, APathWithANulIsRefusedRatherThanCutShort) {
    testsupport::TempFolder folder;
    const std::string cut = (folder.Path() / "Title").string();
    const std::string withNul = cut + std::string("\0.mp4", 5);
    WriteText(cut, "earlier");

    FileOutcome outcome;
    EXPECT_FALSE(OutputFile::CreateOrTruncate(withNul, outcome));
    EXPECT_FALSE(outcome.errorText.empty());
    EXPECT_FALSE(RenameNoReplace(cut, withNul));
    EXPECT_FALSE(platform::RemoveFile(withNul));
    EXPECT_FALSE(FileExists(withNul));
    EXPECT_EQ(Contents(cut), "earlier");
}

}  // namespace
