// Several writers at once, threads and processes: none may lose another's values, and the
// settings record may be read from job threads while the front end writes it.
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "app/reg_store.h"
#include "app/settings.h"
#include "temp_registry.h"

extern char** environ;

namespace {

using ConcurrentSaves = TempRegistry;
constexpr int kValuesPerWriter = 20;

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
                    !own.WriteInt32("v" + name, n) || !shared.SetKeyPath("Software\\Shared", true) ||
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
    const std::string count = std::to_string(kValuesPerWriter);
    for (const char* prefix : {"first", "second"}) {
        const char* argv[] = {SETTINGS_WRITER, prefix, count.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, SETTINGS_WRITER, nullptr, nullptr,
                                const_cast<char* const*>(argv), environ),
                  0);
        children.push_back(pid);
    }
    AppSettings settings;
    settings.HUE = 123;
    SaveSettings(settings);  // a third writer, here, at the same time
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    const platform::RegFile saved = Saved();
    const auto* key = saved.FindKey(kSettingsSection);
    ExpectValues(key, "first");
    ExpectValues(key, "second");
    ASSERT_NE(key->FindValue("HUE"), nullptr);
    EXPECT_EQ(key->FindValue("HUE")->data, (std::vector<std::uint8_t>{123, 0, 0, 0}));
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
