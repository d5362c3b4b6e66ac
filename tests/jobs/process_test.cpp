// The child process layer the converter runs on: what the child gets and what we learn back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "tests/jobs/job_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChildProcessTest, ExitStatusOrMinusOne) {
    struct Row {
        std::string script;
        int status;
    };
    testsupport::TempFolder temp;
    for (const Row& row : {Row{"exit 0", 0}, Row{"exit 3", 3}, Row{"kill -9 $$", -1}}) {
        const std::string program = jobtest::WriteScript(temp.Path() / "child", row.script);
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(program, {program}, temp.Path().string())) << child.ErrorText();
        EXPECT_EQ(child.Wait(), row.status) << row.script;
    }
}

TEST(ChildProcessTest, ProgramThatCannotStart) {
    testsupport::TempFolder temp;
    std::ofstream(temp.Path() / "not-executable") << "#!/bin/sh\n";
    for (const std::string& program : {(temp.Path() / "missing").string(), (temp.Path() / "not-executable").string(),
                                       std::string("melodrift-no-such-program")}) {
        platform::ChildProcess child;
        EXPECT_FALSE(child.Start(program, {program}, temp.Path().string())) << program;
        EXPECT_FALSE(child.ErrorText().empty());
        EXPECT_EQ(child.Wait(), -1);
    }
    platform::ChildProcess child;
    EXPECT_FALSE(child.Start("/bin/true", {"/bin/true"}, (temp.Path() / "no-such-folder").string()));
}

// Arguments arrive one by one as given, in the working folder, with the null device as input,
// and none of our descriptors leak into the child.
TEST(ChildProcessTest, WhatTheChildGets) {
    testsupport::TempFolder temp;
    fs::create_directory(temp.Path() / "work");
    const fs::path log = temp.Path() / "log";
    const std::string program = jobtest::WriteScript(
        temp.Path() / "child",
        "{ pwd -P; for a in \"$@\"; do echo \"[$a]\"; done; cat; ls /proc/self/fd | sort -n | tr '\\n' ' '; } > '" +
            log.string() + "' 2>&1");
    const int ours = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(ours, 3);

    // A relative program path is taken from our folder, not from the child's.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    platform::ChildProcess child;
    const bool started = child.Start("./child", {"child", "two words", "\"quoted\"", "", "-i"}, "work");
    fs::current_path(previous);
    close(ours);
    ASSERT_TRUE(started) << child.ErrorText();
    EXPECT_EQ(child.Wait(), 0);

    const std::string expected = fs::canonical(temp.Path() / "work").string() +
                                 "\n[two words]\n[\"quoted\"]\n[]\n[-i]\n0 1 2 3 ";
    // 3 is the folder that ls itself reads.
    EXPECT_EQ(ReadFile(log), expected);
}

}  // namespace
