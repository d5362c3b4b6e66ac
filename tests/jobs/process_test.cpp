// The child process layer the converter runs on: what the child gets and what we learn back.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    for (const std::string& program :
         {(temp.Path() / "missing").string(), (temp.Path() / "not-executable").string(),
          std::string("melodrift-no-such-program")}) {
        platform::ChildProcess child;
        EXPECT_FALSE(child.Start(program, {program}, temp.Path().string())) << program;
        EXPECT_FALSE(child.ErrorText().empty());
        EXPECT_EQ(child.Wait(), -1);
    }
    platform::ChildProcess child;
    EXPECT_FALSE(
        child.Start("/bin/true", {"/bin/true"}, (temp.Path() / "no-such-folder").string()));
}

// Arguments arrive one by one as given, in the working folder, with the null device as input,
// and none of our descriptors leak into the child.
TEST(ChildProcessTest, WhatTheChildGets) {
    testsupport::TempFolder temp;
    fs::create_directory(temp.Path() / "work");
    const fs::path log = temp.Path() / "log";
    const std::string program =
        jobtest::WriteScript(temp.Path() / "child",
                             "{ pwd -P; for a in \"$@\"; do echo \"[$a]\"; done; cat; ls "
                             "/proc/self/fd | sort -n | tr '\\n' ' '; } > '" +
                                 log.string() + "' 2>&1");
    const int ours = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(ours, 3);

    // A relative program path is taken from our folder, not from the child's.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    platform::ChildProcess child;
    const bool started =
        child.Start("./child", {"child", "two words", "\"quoted\"", "", "-i"}, "work");
    fs::current_path(previous);
    close(ours);
    ASSERT_TRUE(started) << child.ErrorText();
    EXPECT_EQ(child.Wait(), 0);

    const std::string expected = fs::canonical(temp.Path() / "work").string() +
                                 "\n[two words]\n[\"quoted\"]\n[]\n[-i]\n0 1 2 3 ";
    // 3 is the folder that ls itself reads.
    EXPECT_EQ(ReadFile(log), expected);
}

// Both output streams are captured together; a child that says a lot neither blocks on the
// pipe nor grows our memory: its start and its end are kept.
TEST(ChildProcessTest, CapturedOutputKeepsItsStartAndEnd) {
    testsupport::TempFolder temp;
    const std::string program =
        jobtest::WriteScript(temp.Path() / "chatty",
                             "echo first\necho 'to error' >&2\nhead -c 1000000 /dev/zero | tr "
                             "'\\0' x\necho\necho last\nexit 4");
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(program, {program}, temp.Path().string(), true)) << child.ErrorText();
    EXPECT_EQ(child.Wait(), 4);
    EXPECT_EQ(child.Output().size(), platform::ChildProcess::kOutputLimit);
    EXPECT_TRUE(child.Output().starts_with("first\nto error\nxxx")) << child.Output().substr(0, 40);
    EXPECT_EQ(child.OutputTail().size(), platform::ChildProcess::kOutputTailLimit);
    EXPECT_TRUE(child.OutputTail().ends_with("xxx\nlast\n"));
}

// A child that leaves something running with our pipe still open has ended all the same.
TEST(ChildProcessTest, EndsWhenTheChildEndsThoughItsOffspringHoldsTheOutput) {
    testsupport::TempFolder temp;
    const fs::path offspring = temp.Path() / "offspring";
    const std::string program = jobtest::WriteScript(
        temp.Path() / "parent", "sleep 600 &\necho $! > '" + offspring.string() + "'\necho bye");
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(program, {program}, temp.Path().string(), true)) << child.ErrorText();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(child.Output(), "bye\n");
    kill(std::stoi(ReadFile(offspring)), SIGKILL);
}

}  // namespace
