// Several writers at once, threads and processes: none may lose another's values, and the
// settings record may be read from job threads while the front end writes it.
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <thread>
#include <vector>

#include "app/reg_store.h"
#include "app/settings.h"
#include "temp_registry.h"

extern char** environ;

namespace {

using ConcurrentSaves = TempRegistry;
constexpr int kValuesPerWriter = 20;

pid_t StartWriter(const char* mode, const std::string& name, int count) {
    const std::string rounds = std::to_string(count);
    const char* argv[] = {SETTINGS_WRITER, mode, name.c_str(), rounds.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, SETTINGS_WRITER, nullptr, nullptr, const_cast<char* const*>(argv),
                      environ) != 0)
        return -1;
    return pid;
}

void ExpectSuccess(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// The tag of the record in the file when all five values come from one save, else -1.
int RecordTag(const platform::RegFile& file) {
    const auto* key = file.FindKey(kSettingsSection);
    // The record's six values: the four tagged below, the folder, and UpdateCheck (on in every
    // record these tests save).
    if (!key || key->values.size() != 6) return -1;
    const auto* dir = key->FindValue("SavedDir");
    if (!dir || dir->data.size() < 4) return -1;
    const int tag = dir->data[2] - '0';  // "/<digit>" in UTF-16LE
    for (const char* name : {"HUE", "Satu", "DelVideoCheck", "Type"}) {
        const auto* value = key->FindValue(name);
        if (!value ||
            value->data != std::vector<std::uint8_t>{static_cast<std::uint8_t>(tag), 0, 0, 0})
            return -1;
    }
    return tag;
}

void ExpectValues(const platform::RegFileKey* key, const std::string& prefix) {
    ASSERT_NE(key, nullptr);
    for (int n = 0; n < kValuesPerWriter; ++n) {
        const auto* value = key->FindValue(prefix + std::to_string(n));
        ASSERT_NE(value, nullptr) << prefix << n << " was lost";
        EXPECT_EQ(value->data, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(n), 0, 0, 0}));
    }
}

TEST_F(ConcurrentSaves, ThreadsKeepEachOthersValues) {
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int n = 0; n < kValuesPerWriter; ++n) {
                CRegStore own;
                CRegStore shared;
                const std::string name = std::to_string(n);
                if (!own.SetKeyPath("Software\\T" + std::to_string(t), true) ||
                    !own.WriteInt32("v" + name, n) ||
                    !shared.SetKeyPath("Software\\Shared", true) ||
                    !shared.WriteInt32("t" + std::to_string(t) + "v" + name, n))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);

    const platform::RegFile saved = Saved();
    for (int t = 0; t < kThreads; ++t) {
        ExpectValues(saved.FindKey("HKEY_CURRENT_USER\\Software\\T" + std::to_string(t)), "v");
        ExpectValues(saved.FindKey("HKEY_CURRENT_USER\\Software\\Shared"),
                     "t" + std::to_string(t) + "v");
    }
    EXPECT_TRUE(OtherFiles().empty()) << "no temporary file is left behind";
}

TEST_F(ConcurrentSaves, ProcessesKeepEachOthersValues) {
    std::vector<pid_t> children;
    for (const char* prefix : {"first", "second"}) {
        children.push_back(StartWriter("values", prefix, kValuesPerWriter));
        ASSERT_GT(children.back(), 0);
    }
    AppSettings settings;
    settings.HUE = 123;
    SaveSettings(settings);  // a third writer, here, at the same time
    for (const pid_t pid : children) ExpectSuccess(pid);

    const platform::RegFile saved = Saved();
    const auto* key = saved.FindKey(kSettingsSection);
    ExpectValues(key, "first");
    ExpectValues(key, "second");
    ASSERT_NE(key->FindValue("HUE"), nullptr);
    EXPECT_EQ(key->FindValue("HUE")->data, (std::vector<std::uint8_t>{123, 0, 0, 0}));
    EXPECT_TRUE(OtherFiles().empty());
}

// Whole records saved by several programs at once: whoever looks at the file, during or after,
// finds one save's record, never values of two. What a reader sees between two saves is also
// what a crash there would leave.
TEST_F(ConcurrentSaves, ProcessesSavingRecordsLeaveOneWholeRecord) {
    constexpr int kRounds = 40;
    AppSettings first;
    first.SetSavedDir("/1");
    first.HUE = first.Satu = first.DelVideoCheck = first.Type = 1;
    ASSERT_EQ(SaveSettings(first), "");

    const pid_t writers[] = {StartWriter("records", "2", kRounds),
                             StartWriter("records", "3", kRounds)};
    std::map<pid_t, int> ended;  // pid -> wait status
    auto running = [&] {
        bool any = false;
        for (const pid_t pid : writers) {
            int status = 0;
            if (ended.contains(pid)) continue;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended[pid] = status;
            } else {
                any = true;
            }
        }
        return any;
    };
    int reads = 0;
    for (bool more = true; more; ++reads) {
        more = running();  // one more look after the last writer ended
        const auto parsed = platform::RegFile::Parse(ReadBytes(file_));
        ASSERT_TRUE(parsed.has_value()) << "a reader saw a half-written file";
        const int tag = RecordTag(*parsed);
        ASSERT_NE(tag, -1) << "values of two saves in one file, after " << reads << " reads";
    }
    for (const auto& [pid, status] : ended)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const int last = RecordTag(Saved());
    EXPECT_TRUE(last == 2 || last == 3) << last;
    EXPECT_TRUE(OtherFiles().empty());
}

// What a job thread does with g_settings while the front end loads and changes it.
TEST_F(ConcurrentSaves, RecordReadOnJobThreadsWhileWritten) {
    WriteSettingsKey("\"Type\"=hex:01,00,00,00\n\"SavedDir\"=\"/loaded\"");
    std::atomic<bool> done{false};
    std::thread job([&] {
        std::size_t seen = 0;
        do {
            seen += g_settings.GetSavedDir().size();
            seen += static_cast<std::size_t>(g_settings.Type + g_settings.DelVideoCheck);
        } while (!done);
        EXPECT_GT(seen, 0u);
    });
    for (int round = 0; round < 20; ++round) {
        LoadSettings();
        g_settings.SetSavedDir("/changed/" + std::to_string(round));
        g_settings.DelVideoCheck = round % 2;
    }
    done = true;
    job.join();
    EXPECT_EQ(g_settings.Type, 1);
}

}  // namespace
