// The names jobs reserve in a save folder when many share one title: numbered on from the last
// finished name, yet the bare title when it is free again, names finished by others passed by,
// a left part still continued, and never one name for two jobs. Real files in a temporary folder.
#include "jobs/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jobs/resume_note.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "Same Title";

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OutputNamesTest : public ::testing::Test {
protected:
    std::optional<OutputNames> Reserve(const ResumeNote* resumable = nullptr) {
        std::string errorText;
        std::optional<OutputNames> names = OutputNames::Reserve(
            folder.string(), kTitle, ".mp4", std::string(), errorText, resumable);
        EXPECT_TRUE(names) << errorText;
        return names;
    }
    // A job whose download ends well: its part takes the final name.
    static std::string Finish(OutputNames& names, const std::string& bytes = "video") {
        auto file = names.TakeVideoFile();
        if (file) {
            EXPECT_TRUE(file->Write(bytes.data(), bytes.size()) && file->Close());
        }
        fs::rename(names.VideoPartPath(), names.VideoPath());
        return names.Base();
    }
    std::string ReserveAndFinish() {
        std::optional<OutputNames> names = Reserve();
        return names ? Finish(*names) : std::string();
    }
    fs::path File(const std::string& base) const { return folder / (base + ".mp4"); }

    testsupport::TempFolder temp;
    fs::path folder = temp.Path();
};

}  // namespace

TEST_F(OutputNamesTest, ManyJobsOfOneTitleNumberOnAndFollowTheFolder) {
    for (const std::string expected :
         {"Same Title", "Same Title (2)", "Same Title (3)", "Same Title (4)"})
        EXPECT_EQ(ReserveAndFinish(), expected);

    // A running job holds its name by its part; the next ones pass it by.
    std::optional<OutputNames> running = Reserve();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->Base(), "Same Title (5)");
    EXPECT_EQ(ReserveAndFinish(), "Same Title (6)");

    // A name another program finished meanwhile is passed by and left as it is.
    std::ofstream(File("Same Title (7)")) << "earlier";
    EXPECT_EQ(ReserveAndFinish(), "Same Title (8)");
    EXPECT_EQ(Contents(File("Same Title (7)")), "earlier");

    // The bare title is the name wanted: once free again, the next job takes it.
    fs::remove(File("Same Title"));
    EXPECT_EQ(ReserveAndFinish(), "Same Title");

    // The running job stops and leaves its part with a note: the next job of that video
    // continues it, below the numbers given since.
    const ResumeNote note{"http://127.0.0.1/watch?v=a", 18, 10, "Sat, 01 Mar 2025 12:00:00 GMT", 3};
    {
        auto file = running->TakeVideoFile();
        ASSERT_TRUE(file && file->Write("abc", 3) && file->Close());
        ASSERT_TRUE(WriteResumeNote(running->VideoPartPath(), note));
        running.reset();
    }
    const ResumeNote identity{note.address, note.format, note.length, {}};
    std::optional<OutputNames> continuing = Reserve(&identity);
    ASSERT_TRUE(continuing);
    EXPECT_EQ(continuing->Base(), "Same Title (5)");
    ASSERT_TRUE(continuing->Continued());
    EXPECT_EQ(Finish(*continuing, "de"), "Same Title (5)");
    EXPECT_EQ(Contents(File("Same Title (5)")), "abcde");

    // Files taken away under the last numbers given: their names are free again.
    fs::remove(File("Same Title (8)"));
    EXPECT_EQ(ReserveAndFinish(), "Same Title (8)");
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    EXPECT_EQ(ReserveAndFinish(), "Same Title");
    EXPECT_EQ(ReserveAndFinish(), "Same Title (2)");
}

// Jobs of one title reserving at once from many threads, half finishing at once and half held
// to the end, with a file of another program among the numbers: every job its own name, and
// that file untouched.
TEST_F(OutputNamesTest, JobsOfOneTitleAtOnceNeverShareANameNorTouchAnotherFile) {
    std::ofstream(File("Same Title (20)")) << "earlier";
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::mutex mutex;
    std::vector<std::string> bases;
    std::vector<OutputNames> held;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                std::optional<OutputNames> names = Reserve();
                if (!names) return;
                const std::string base = i % 2 ? Finish(*names) : names->Base();
                std::lock_guard lock(mutex);
                bases.push_back(base);
                if (i % 2 == 0) held.push_back(std::move(*names));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(bases.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(std::set<std::string>(bases.begin(), bases.end()).size(), bases.size());
    EXPECT_EQ(std::set<std::string>(bases.begin(), bases.end()).count("Same Title (20)"), 0u);
    EXPECT_EQ(Contents(File("Same Title (20)")), "earlier");
}
