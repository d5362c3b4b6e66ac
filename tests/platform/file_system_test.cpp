#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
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

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(OutputFileTest, WritesEveryByteOfSmallAndLargePiecesInOrder) {
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "out.bin").string();
    FileOutcome outcome;
    auto file = OutputFile::CreateExclusive(path, outcome);
    ASSERT_TRUE(file) << outcome.errorText;
    std::string expected;
    // Pieces below, at and far above the buffer's size, so every path of the buffer is taken.
    for (const std::size_t size : {std::size_t{4095}, std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{7}}) {
        const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(file->Write(piece.data(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(file->Close()) << file->ErrorText();
    EXPECT_EQ(Contents(path), expected);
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
