// melodrift-cli as a built executable: options, exit status, answers without a terminal, the
// settings as read-only defaults, Ctrl-C. Against the local video site and the real ffmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/settings.h"
#include "jobs/resume_note.h"
#include "jobs/transfer_figures.h"
#include "tests/jobs/job_test_support.h"
#include "tools/demosite/demosite.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a run is set up beyond its arguments.
struct Launch {
    std::vector<std::string> environment;  // NAME=VALUE entries added to the test's own
    int output = -1;                       // standard output, if not the file "stdout"
    std::string input = "/dev/null";       // the file standard input reads
    std::vector<std::string>
        launcher;  // a program and its arguments that run the CLI (given as the rest)
};

// One run of the program: standard input is the null device (no terminal) unless the launch
// names a file, the output goes to files.
class CliProcess {
public:
    CliProcess(const fs::path& folder, const std::vector<std::string>& arguments,
               const Launch& launch = {})
        : m_out(folder / "stdout"), m_err(folder / "stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, launch.input.c_str(), O_RDONLY, 0);
        if (launch.output >= 0) {
            posix_spawn_file_actions_adddup2(&actions, launch.output, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> all = launch.launcher;
        all.push_back(MELODRIFT_CLI_PATH);
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = launch.environment;
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
        envp.push_back(nullptr);
        // The program starts as from a shell, whatever this process blocks or ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGPIPE);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit status; -1 when it had to be killed after the time-out or died of a signal.
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(90)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() { return waitpid(m_pid, nullptr, WNOHANG) == 0; }
    void Interrupt() { kill(m_pid, SIGINT); }
    void Signal(int signal) { kill(m_pid, signal); }
    // Waits for text among the progress lines (standard error).
    bool WaitForProgress(const std::string& text,
                         std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Err().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string Out() const { return ReadFile(m_out); }
    std::string Err() const { return ReadFile(m_err); }

private:
    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = -1;
};

class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = new demosite::Server();
        ASSERT_TRUE(site->Start(0));
    }
    static void TearDownTestSuite() {
        delete site;
        site = nullptr;
    }

    // A real settings file: the defaults the program starts from.
    void SetUp() override {
        settingsFile = temp.Path() / "user.reg";
        setenv("MELODRIFT_REGISTRY", settingsFile.c_str(), 1);
        unsetenv("MELODRIFT_FFMPEG");
        g_settings.SetSavedDir((temp.Path() / "from-settings").string());
        g_settings.Type = 0;
        g_settings.DelVideoCheck = 0;
        SaveSettings();
        ASSERT_TRUE(fs::is_regular_file(settingsFile));
        settingsBefore = ReadFile(settingsFile);
    }

    int Run(const std::vector<std::string>& arguments, const Launch& launch = {}) {
        CliProcess process(temp.Path(), arguments, launch);
        const int status = process.Wait();
        out = process.Out();
        err = process.Err();
        return status;
    }

    static inline demosite::Server* site = nullptr;
    testsupport::TempFolder temp;
    fs::path settingsFile;
    std::string settingsBefore;
    std::string out;
    std::string err;
};

TEST_F(CliTest, UsageErrorsGiveStatusTwoAndOneLine) {
    const std::string url = "http://127.0.0.1:1/watch?v=demo";
    const fs::path emptyList = temp.Path() / "empty-list";
    std::ofstream(emptyList) << "# nothing but a comment\n\n   \n";
    fs::create_directory(temp.Path() / "a-folder");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--quality", "7", url},
             {"--quality=-1", url},
             {"--quality", "one", url},
             {"--quality"},
             {"--bogus", url},
             {"-x", url},
             {"--audio", "--video", url},
             {"-y", "--no", url},
             {"--keep-video", "--no-keep-video", url},
             {"-q", "-v", url},
             {"--version=2"},
             {"-d", "", url},
             {"--directory-prefix=", url},
             {"--retry", "11", url},
             {"--retry=-1", url},
             {"--retry", "five", url},
             {"--retry"},
             {"--limit-rate", "0", url},
             {"--limit-rate", "2X", url},
             {"--limit-rate", "1.5M", url},
             {"--limit-rate=", url},
             {"-o", "a.mp3", url, url},
             {"-o", "a.mp3", "-i", "-"},  // standard input holds no link at all
             {"-o", (temp.Path() / "a-folder").string(), url},
             {"-i", (temp.Path() / "missing").string()},
             {"-i", temp.Path().string()},
             {"-i", emptyList.string()},
             {"-i"},
             // The letters this program once gave its own choices mean nothing now.
             {"-a", url},
             {"-k", url},
             {"-n", url},
             {"-R", "1", url}}) {
        std::string shown;
        for (const std::string& argument : arguments) shown += "'" + argument + "' ";
        EXPECT_EQ(Run(arguments), 2) << shown;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << shown << err;
        EXPECT_TRUE(err.starts_with("melodrift-cli: ")) << shown << err;
        EXPECT_TRUE(out.empty()) << shown << out;
    }
    EXPECT_EQ(ReadFile(settingsFile), settingsBefore);
}

TEST_F(CliTest, VersionAndHelp) {
    for (const char* option : {"-V", "--version"}) {
        EXPECT_EQ(Run({option}), 0);
        EXPECT_EQ(out, "Melodrift 6.2.0.1\n");
    }
    EXPECT_EQ(Run({"-h"}), 0);
    for (const char* text :
         {"-d, --dir DIR", "-P, --directory-prefix DIR", "-o, --output FILE",
          "-i, --input-file FILE", "-q, --quiet", "-v, --verbose", "-V, --version",
          "--limit-rate RATE", "--retry N", "--no-keep-video", "22KHz MP3 (64kbps - if available)",
          "44KHz Vorbis/ogg (192kpbs - if available)", "240p (400*240,22KHz - if available)",
          "Best Available", "Exit status:", "  4    network", "  8    server answer",
          "  130  stopped"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text;
    }
}

// --check-update: the answer on standard output, a failure on standard error.
TEST_F(CliTest, UpdateCheckTellsItsFailureOnStandardError) {
    site->SetUpdateReply("6|2|" + site->BaseUrl() + "/");
    Launch launch;
    launch.environment = {"MELODRIFT_UPDATE_URL=" + site->BaseUrl() + "/php/update.php"};
    EXPECT_EQ(Run({"--check-update"}, launch), 0) << err;
    EXPECT_FALSE(out.empty());
    EXPECT_TRUE(err.empty()) << err;

    launch.environment = {"MELODRIFT_UPDATE_URL=http://127.0.0.1:1/u.php"};
    EXPECT_EQ(Run({"--check-update"}, launch), 1);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_FALSE(err.empty());
}

// The same command gives the same files whatever the window saved last (kind, keep-video,
// folder): music, quality 1 (an MP3 at 128 kbit/s), the current folder, the video deleted.
// The settings file is neither written nor needed.
TEST_F(CliTest, FixedDefaultsWhateverTheWindowSaved) {
    struct Saved {
        int type;
        int keepVideo;
    };
    for (const Saved saved : {Saved{0, 0}, Saved{1, 1}, Saved{0, 1}}) {
        SCOPED_TRACE("saved Type " + std::to_string(saved.type) + ", DelVideoCheck " +
                     std::to_string(saved.keepVideo));
        g_settings.Type = saved.type;
        g_settings.DelVideoCheck = saved.keepVideo;
        ASSERT_EQ(SaveSettings(), "");
        const std::string before = ReadFile(settingsFile);
        const fs::path here =
            temp.Path() / ("here-" + std::to_string(saved.type) + std::to_string(saved.keepVideo));
        fs::create_directory(here);
        const fs::path previous = fs::current_path();
        fs::current_path(here);
        const int status = Run({site->WatchUrl("demo")});
        fs::current_path(previous);
        EXPECT_EQ(status, 0) << out << err;

        const fs::path mp3 = here / "Melodrift Demo Test Tone.mp3";
        EXPECT_EQ(out, mp3.string() + "\n");
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(here))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(files, std::set<std::string>{mp3.filename().string()});
        const jobtest::AudioProbe probe = jobtest::ProbeAudio(mp3);
        EXPECT_EQ(probe.codec, "mp3");
        EXPECT_NEAR(probe.bitRate, 128000, 8000);
        EXPECT_FALSE(fs::exists(temp.Path() / "from-settings"));
        EXPECT_NE(err.find("Job completed successfully."), std::string::npos);
        EXPECT_EQ(err.find("Open the directory?"), std::string::npos);
        EXPECT_EQ(ReadFile(settingsFile), before);
    }
}

// A settings file that would stop a program that reads it (a FIFO holds a plain open until a
// writer comes; a garbled one) changes nothing: the command line never opens it.
TEST_F(CliTest, SettingsFileIsNeverOpened) {
    const struct {
        const char* label;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(settingsFile.c_str(), 0644), 0); }},
        {"garbled", [&] { std::ofstream(settingsFile) << "not a registry file"; }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        fs::remove(settingsFile);
        entry.make();
        EXPECT_EQ(Run({"--video", "-d", (temp.Path() / "videos").string(), site->WatchUrl("demo")}),
                  0)
            << out << err;
        EXPECT_TRUE(fs::is_regular_file(temp.Path() / "videos" / "Melodrift Demo Test Tone.mp4"))
            << out;
        EXPECT_EQ(err.find("settings"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::exists(settingsFile));
    EXPECT_EQ(ReadFile(settingsFile), "not a registry file");
}

TEST_F(CliTest, OptionsChooseKindQualityAndFolder) {
    // A relative save folder is taken from the current folder, not the converter's; -d and -P
    // are one option.
    for (const char* option : {"-d", "-P", "--dir", "--directory-prefix"}) {
        SCOPED_TRACE(option);
        const fs::path previous = fs::current_path();
        fs::current_path(temp.Path());
        const int status =
            Run({"--video", option, std::string("videos") + option, site->WatchUrl("demo")});
        fs::current_path(previous);
        EXPECT_EQ(status, 0) << out << err;
        const fs::path video =
            temp.Path() / (std::string("videos") + option) / "Melodrift Demo Test Tone.mp4";
        EXPECT_TRUE(fs::is_regular_file(video)) << out;
        EXPECT_EQ(out, video.string() + "\n");
    }

    EXPECT_EQ(Run({"--audio", "--quality", "3", "--keep-video",
                   "--dir=" + (temp.Path() / "music").string(), site->WatchUrl("demo")}),
              0)
        << out << err;
    EXPECT_TRUE(fs::is_regular_file(temp.Path() / "music" / "Melodrift Demo Test Tone.ogg"));
    EXPECT_TRUE(fs::is_regular_file(temp.Path() / "music" / "Melodrift Demo Test Tone.webm") ||
                fs::is_regular_file(temp.Path() / "music" / "Melodrift Demo Test Tone.mkv"))
        << out;
    // The result first, then the video kept beside it.
    EXPECT_TRUE(
        out.starts_with((temp.Path() / "music" / "Melodrift Demo Test Tone.ogg").string() + "\n"))
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(ReadFile(settingsFile), settingsBefore);
}

// -o names the one link's result: taken in the save folder when relative, its folder made when
// missing; a file that already holds the name is left alone and nothing is downloaded.
TEST_F(CliTest, OutputNamesTheFileOfASingleLink) {
    const fs::path folder = temp.Path() / "named";
    EXPECT_EQ(Run({"-d", folder.string(), "-o", "deeper/song.mp3", site->WatchUrl("demo")}), 0)
        << out << err;
    const fs::path song = folder / "deeper" / "song.mp3";
    EXPECT_EQ(out, song.string() + "\n");
    EXPECT_EQ(jobtest::ProbeAudio(song).codec, "mp3");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder / "deeper"))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, std::set<std::string>{"song.mp3"});

    const fs::path clip = temp.Path() / "clip.mp4";
    EXPECT_EQ(Run({"--video", "--output=" + clip.string(), site->WatchUrl("demo")}), 0) << err;
    EXPECT_EQ(out, clip.string() + "\n");
    EXPECT_TRUE(ReadFile(clip) == jobtest::SampleBytes(22));

    std::ofstream(temp.Path() / "mine.mp3") << "the user's own";
    const std::size_t requests = site->Requests().size();
    EXPECT_EQ(Run({"-o", (temp.Path() / "mine.mp3").string(), site->WatchUrl("demo")}), 3);
    EXPECT_EQ(ReadFile(temp.Path() / "mine.mp3"), "the user's own");
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_NE(err.find("mine.mp3 exists; it is left alone"), std::string::npos) << err;
    EXPECT_EQ(site->Requests().size(), requests);
}

// Format 2 needs code 18, which "fmt-5" lacks: the question comes, and without a terminal the
// answer is No unless --yes says otherwise.
TEST_F(CliTest, QuestionsWithoutATerminal) {
    struct Row {
        std::vector<std::string> answer;
        int status;
        const char* file;
    };
    const std::string question = "This format is not available. Try 22KHz MP3, 64kbps?";
    for (const Row& row :
         {Row{{}, 1, nullptr}, Row{{"--no"}, 1, nullptr}, Row{{"--yes"}, 0, "Format 5.mp3"}}) {
        std::vector<std::string> arguments = row.answer;
        arguments.insert(arguments.end(), {"--quality", "2", "-d", (temp.Path() / "q").string(),
                                           site->WatchUrl("fmt-5")});
        EXPECT_EQ(Run(arguments), row.status) << out << err;
        EXPECT_NE(err.find(question), std::string::npos) << err;
        if (row.file) {
            EXPECT_EQ(jobtest::ProbeAudio(temp.Path() / "q" / row.file).codec, "mp3");
        } else {
            EXPECT_NE(err.find("Cannot download the video at this time, please try later."),
                      std::string::npos);
            EXPECT_TRUE(out.empty()) << out;
        }
    }
}

// Standard output carries the saved files alone; progress, the failures and the closing
// summary (how many finished, which failed and why) go to standard error.
TEST_F(CliTest, ResultsOnStandardOutputEverythingElseOnStandardError) {
    const fs::path folder = temp.Path() / "many";
    EXPECT_EQ(Run({"-d", folder.string(), site->WatchUrl("demo"), site->WatchUrl("no-map"),
                   site->WatchUrl("fmt-18")}),
              1)
        << out << err;
    const std::string demo = (folder / "Melodrift Demo Test Tone.mp3").string();
    const std::string format18 = (folder / "Format 18.mp3").string();
    EXPECT_TRUE(out == demo + "\n" + format18 + "\n" || out == format18 + "\n" + demo + "\n")
        << out;
    EXPECT_TRUE(fs::is_regular_file(demo));
    EXPECT_TRUE(fs::is_regular_file(format18));
    EXPECT_TRUE(err.ends_with("2 of 3 links finished; 1 failed:\n  [2] " +
                              site->WatchUrl("no-map") + ": The video page offers no stream\n"))
        << err;

    // Quiet: no progress, the failure alone.
    EXPECT_EQ(Run({"-q", "--video", "-d", folder.string(), site->WatchUrl("media-404"),
                   site->WatchUrl("demo")}),
              8)
        << out << err;
    EXPECT_EQ(out, (folder / "Melodrift Demo Test Tone.mp4").string() + "\n");
    EXPECT_EQ(
        err, "[1] " + site->WatchUrl("media-404") + ": The server answered with HTTP status 404\n");
}

// The exit status tells why a run failed, from the kind of cause the failing step gave; links
// that failed for different kinds of cause give a status of their own.
TEST_F(CliTest, ExitStatusNamesTheCause) {
    std::ofstream(temp.Path() / "a-file") << "";
    const std::string failing = jobtest::WriteScript(temp.Path() / "failing-converter", "exit 3");
    struct Row {
        const char* label;
        std::vector<std::string> arguments;
        std::string environment;
        int status;
    };
    const Row rows[] = {
        {"no stream", {site->WatchUrl("no-map")}, "", 1},
        {"network", {"--retry", "0", "http://127.0.0.1:1/watch?v=demo"}, "", 4},
        {"server answer",
         {"--video", "--retry", "0", site->WatchUrl("media-500"), site->WatchUrl("media-404")},
         "",
         8},
        {"not the stream", {"--video", site->WatchUrl("media-not-video")}, "", 8},
        {"disk",
         {"-d", (temp.Path() / "a-file" / "below").string(), site->WatchUrl("demo")},
         "",
         3},
        {"converter", {site->WatchUrl("demo")}, "MELODRIFT_FFMPEG=" + failing, 9},
        {"different kinds",
         {"--video", site->WatchUrl("no-map"), site->WatchUrl("media-404")},
         "",
         10},
        {"some finished", {"--video", site->WatchUrl("demo"), site->WatchUrl("media-404")}, "", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> arguments = {"-d", (temp.Path() / "statuses").string()};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        Launch launch;
        if (!row.environment.empty()) launch.environment = {row.environment};
        EXPECT_EQ(Run(arguments, launch), row.status) << out << err;
    }
}

// More jobs than slots, some ending at once: slots change hands while messages are on their
// way, yet every job's texts are printed on its own lines, in order, before its last line.
TEST_F(CliTest, EveryJobsTextsReachItsOwnLinesInOrder) {
    constexpr int kJobs = 90;
    std::vector<std::string> arguments = {"--video", "--quality", "3", "-d",
                                          (temp.Path() / "many").string()};
    for (int job = 0; job < kJobs; ++job)
        arguments.push_back(site->WatchUrl(job % 3 == 1 ? "no-map" : "demo"));
    EXPECT_EQ(Run(arguments), 1) << err;

    const auto position = [&](const std::string& line) { return err.find(line + "\n"); };
    for (int job = 0; job < kJobs; ++job) {
        const std::string prefix = "[" + std::to_string(job + 1) + "] ";
        const std::vector<std::string> expected =
            job % 3 == 1
                ? std::vector<
                      std::string>{"Analyse the video page, please wait..",
                                   "Cannot download the video at this time, please try later."}
                : std::vector<std::string>{
                      "Analyse the video page, please wait..",
                      "Analysis completed successfully. Now start downloading..",
                      "Download completed, Converting audio.. Please wait for a few minutes.",
                      "Job completed successfully."};
        std::size_t previous = 0;
        for (const std::string& text : expected) {
            const std::size_t at = position(prefix + text);
            ASSERT_NE(at, std::string::npos) << prefix << text << "\n" << err;
            EXPECT_GE(at, previous) << prefix << text;
            previous = at;
        }
    }
}

// On a terminal (a pseudo-terminal of script's, 120 columns) the live line carries the stream's
// size, the recent speed and the time left beside the status text.
TEST_F(CliTest, TerminalLineShowsSizeSpeedAndTimeLeft) {
    const fs::path folder = temp.Path() / "live";
    Launch launch;
    launch.launcher = {"sh", "-c",
                       "cmd='stty cols 120;'; for a in \"$@\"; do cmd=\"$cmd '$a'\"; done; exec "
                       "script -qec \"$cmd\" /dev/null",
                       "sh"};
    launch.environment = {"TERM=xterm"};
    ASSERT_EQ(Run({"--audio", "--quality", "1", "--keep-video", "--no", "-d", folder.string(),
                   site->WatchUrl("media-slow")},
                  launch),
              0)
        << out << err;

    const std::regex figures(
        R"(\| Downloading\.\.   Read [^|]* \| ([0-9.]+ KB), [0-9]+\.[0-9] KB/s, [0-9]+:[0-9]{2} left [0-9]+%)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(out, found, figures)) << out;
    std::vector<fs::path> videos;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mp4") videos.push_back(entry.path());
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(found[1].str(), SizeText(fs::file_size(videos.front())));
}

// A download that breaks is tried again and continued where it broke; with --retry the retries
// run out sooner, and the job fails with the part kept.
TEST_F(CliTest, RetriesResumeBrokenDownloadsUpToTheirNumber) {
    const auto video = [](std::string id, std::string mediaQuery) {
        demosite::Video entry;
        entry.id = std::move(id);
        entry.title = "Broken " + entry.id;
        entry.formats = {18};
        entry.mediaQuery = std::move(mediaQuery);
        return entry;
    };
    // The download goes on with the header query's answer: the first request breaks.
    site->AddVideo(video("once", "reset=20000&fail_first=1"));
    site->AddVideo(video("always", "reset=20000"));
    const fs::path folder = temp.Path() / "broken";

    EXPECT_EQ(Run({"--video", "-d", folder.string(), site->WatchUrl("once")}), 0) << out << err;
    EXPECT_NE(err.find("[1] Connection lost, retrying (1/5) in 1 s..\n"), std::string::npos) << err;
    EXPECT_TRUE(ReadFile(folder / "Broken once.mp4") == jobtest::SampleBytes(18));

    EXPECT_EQ(Run({"--video", "--retry", "1", "-d", folder.string(), site->WatchUrl("always")}), 4)
        << out << err;
    EXPECT_NE(err.find("[1] Connection lost, retrying (1/1) in 1 s..\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("(2/"), std::string::npos) << err;
    EXPECT_NE(err.find("[1] Download failed.\n"), std::string::npos) << err;
    EXPECT_EQ(fs::file_size(folder / "Broken always.mp4.part"), 40000u);
    // What stays on disk is named, with what it is good for.
    EXPECT_NE(err.find("[1] Kept for a later run of the link: " +
                       (folder / "Broken always.mp4.part").string() + "\n"),
              std::string::npos)
        << err;

    // Bytes that no validator vouches for get no note: a later run would not continue them, and
    // the line says so.
    site->AddVideo(video("unvouched", "reset=20000&nolastmod=1"));
    EXPECT_EQ(Run({"--video", "--retry", "0", "-d", folder.string(), site->WatchUrl("unvouched")}),
              4)
        << out << err;
    const std::string part = (folder / "Broken unvouched.mp4.part").string();
    EXPECT_EQ(err.find("Kept for a later run"), std::string::npos) << err;
    EXPECT_NE(err.find("[1] Kept what arrived: " + part +
                       " (a later run of the link downloads the video anew)\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(part + ".resume"));
}

TEST_F(CliTest, InterruptStopsTheJobsAndExitsWith130) {
    CliProcess process(temp.Path(), {"--video", "-d", (temp.Path() / "slow").string(),
                                     site->WatchUrl("media-slow")});
    ASSERT_TRUE(process.WaitForProgress("Downloading..")) << process.Out() << process.Err();
    process.Interrupt();
    EXPECT_EQ(process.Wait(std::chrono::seconds(30)), 130);
    EXPECT_NE(process.Err().find("Download canceled by user."), std::string::npos) << process.Err();
}

// A transfer that waits on the network cannot see the stop; a second Ctrl-C ends at once.
// The first Ctrl-C stops the jobs, but a conversion runs to its end; the second one ends the
// program at once.
TEST_F(CliTest, SecondInterruptExitsAtOnce) {
    const std::string converter = jobtest::WriteScript(temp.Path() / "slow-converter", "sleep 20");
    setenv("MELODRIFT_FFMPEG", converter.c_str(), 1);
    CliProcess process(temp.Path(),
                       {"--audio", "-d", (temp.Path() / "slow").string(), site->WatchUrl("demo")});
    unsetenv("MELODRIFT_FFMPEG");
    ASSERT_TRUE(process.WaitForProgress("Converting...")) << process.Out() << process.Err();
    process.Interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(process.Running());
    process.Interrupt();
    EXPECT_EQ(process.Wait(std::chrono::seconds(10)), 130);
}

// Two Ctrl-C in a row while a download runs: the run ends within a moment, and what arrived is
// on disk with the note that lets a later run continue it, not lost in the file's buffer.
TEST_F(CliTest, SecondInterruptKeepsWhatArrivedWithItsNote) {
    const fs::path folder = temp.Path() / "twice";
    CliProcess process(temp.Path(),
                       {"--video", "-d", folder.string(), site->WatchUrl("media-slow")});
    ASSERT_TRUE(process.WaitForProgress("Downloading..")) << process.Out() << process.Err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    process.Interrupt();
    // Two signals sent at once would be taken as one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    process.Interrupt();
    EXPECT_EQ(process.Wait(std::chrono::seconds(30)), 130) << process.Out() << process.Err();
    const fs::path part = folder / "Media Fault rate=20000.mp4.part";
    ASSERT_TRUE(fs::exists(part)) << process.Err();
    EXPECT_GT(fs::file_size(part), 0u);
    EXPECT_EQ(ReadResumeNote(part.string()).value_or(ResumeNote{}).held, fs::file_size(part));
}

// A disk with room for the video but not for its audio: ffmpeg reports the failed write and
// still exits 0. The job must not take that for success, nor delete the video. The disk is a
// small tmpfs in a mount namespace of the program's own (gone when it ends).
TEST_F(CliTest, FullDiskDuringConversionKeepsTheVideo) {
    const fs::path folder = temp.Path() / "small-disk";
    const fs::path listing = temp.Path() / "listing";
    fs::create_directory(folder);
    // Code 34 (the demo video at quality 1) is flv_aac.flv: 69065 bytes, 17 pages of 4 KiB.
    const std::string script =
        "mount -t tmpfs -o size=512k tmpfs \"$0\" || exit 99\n"
        "avail=$(df -B1 --output=avail \"$0\" | tail -n 1)\n"
        "head -c $((avail - 69632 - 24576)) /dev/zero > \"$0/filler\"\n"
        "\"$@\"\nstatus=$?\n"
        "find \"$0\" -type f -printf '%f %s\\n' | sort > '" +
        listing.string() + "'\nexit $status";
    Launch launch;
    launch.launcher = {"unshare",      geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script,
                       folder.string()};
    const int status = Run({"--audio", "--quality", "1", "--no-keep-video", "-d", folder.string(),
                            site->WatchUrl("demo")},
                           launch);
    if (status == 99 || !fs::exists(listing))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << err;

    EXPECT_EQ(status, 9) << out << err;
    const std::string video = (folder / "Melodrift Demo Test Tone.flv").string();
    const std::string audio = (folder / "Melodrift Demo Test Tone.mp3").string();
    EXPECT_NE(
        err.find("[1] Error writing trailer of " + audio + ".part: No space left on device\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("[1] Converting the audio failed. The video is kept at " + video + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Job completed successfully."), std::string::npos) << err;
    // The video whole, the filler, and nothing of the audio.
    const std::string files = ReadFile(listing);
    EXPECT_TRUE(files.starts_with("Melodrift Demo Test Tone.flv 69065\nfiller ")) << files;
    EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), 2) << files;
}

// Whether a process is gone (no longer there, or a zombie that nobody reaped: a child of the
// program that has ended), or goes within a generous while: a kill takes effect when the
// process is next scheduled.
bool ProcessGone(int pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z"))
            return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A converter that writes part of its output, starts a child, notes both ids, and waits for the
// file "go" in folder; then the real ffmpeg does the work.
std::string SlowConverter(const fs::path& folder) {
    return jobtest::WriteScript(folder / "slow-converter",
                                "for out; do :; done\necho partial > \"$out\"\n"
                                "sleep 600 &\necho \"$$ $!\" > '" +
                                    (folder / "converter-ids").string() +
                                    "'\n"
                                    "while [ ! -e '" +
                                    (folder / "go").string() +
                                    "' ]; do sleep 0.05; done\n"
                                    "kill $!\nexec ffmpeg -nostdin \"$@\"");
}

// One Ctrl-C lets the running conversion finish; a second one ends the converter (and what it
// started) with the program, and removes the partial audio. The video stays.
TEST_F(CliTest, SecondInterruptEndsTheConverterAndRemovesItsPartialOutput) {
    for (const int interrupts : {1, 2}) {
        SCOPED_TRACE(interrupts);
        const fs::path folder = temp.Path() / ("interrupted-" + std::to_string(interrupts));
        fs::remove(temp.Path() / "converter-ids");
        fs::remove(temp.Path() / "go");
        setenv("MELODRIFT_FFMPEG", SlowConverter(temp.Path()).c_str(), 1);
        CliProcess process(temp.Path(), {"--audio", "--quality", "1", "--keep-video", "-d",
                                         folder.string(), site->WatchUrl("demo")});
        ASSERT_TRUE(process.WaitForProgress("Converting...")) << process.Out() << process.Err();
        while (!fs::exists(temp.Path() / "converter-ids") ||
               ReadFile(temp.Path() / "converter-ids").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        process.Interrupt();
        ASSERT_TRUE(process.WaitForProgress("Stopping every job...")) << process.Err();
        if (interrupts == 2) {
            process.Interrupt();
        } else {
            std::ofstream(temp.Path() / "go") << "";
        }
        EXPECT_EQ(process.Wait(), 130) << process.Out() << process.Err();
        unsetenv("MELODRIFT_FFMPEG");

        std::istringstream ids(ReadFile(temp.Path() / "converter-ids"));
        int converter = 0, offspring = 0;
        ids >> converter >> offspring;
        const fs::path video = folder / "Melodrift Demo Test Tone.flv";
        const fs::path audio = folder / "Melodrift Demo Test Tone.mp3";
        EXPECT_EQ(fs::file_size(video), 69065u);
        if (interrupts == 1) {
            EXPECT_EQ(jobtest::ProbeAudio(audio).codec, "mp3");
        } else {
            EXPECT_TRUE(ProcessGone(converter));
            EXPECT_TRUE(ProcessGone(offspring));
            EXPECT_FALSE(fs::exists(audio));
            EXPECT_FALSE(fs::exists(audio.string() + ".part"));
        }
        kill(offspring, SIGKILL);
    }
}

// The session ends (SIGTERM) or the terminal goes (SIGHUP) while one job downloads and another
// converts: nobody is left to wait for, so both stop at once and tidily. The download keeps
// its part with the note that lets a later run continue it; the converter (and what it
// started) ends, its partial audio goes, the video stays. The exit status names the signal.
TEST_F(CliTest, TerminationStopsEveryJobTidily) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path folder = temp.Path() / ("ended-" + std::to_string(signal));
        fs::remove(temp.Path() / "converter-ids");
        setenv("MELODRIFT_FFMPEG", SlowConverter(temp.Path()).c_str(), 1);
        CliProcess process(temp.Path(),
                           {"--audio", "--quality", "1", "--keep-video", "-d", folder.string(),
                            site->WatchUrl("demo"), site->WatchUrl("media-slow")});
        unsetenv("MELODRIFT_FFMPEG");
        ASSERT_TRUE(process.WaitForProgress("[2] Downloading..")) << process.Out() << process.Err();
        while (!fs::exists(temp.Path() / "converter-ids") ||
               ReadFile(temp.Path() / "converter-ids").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        process.Signal(signal);
        EXPECT_EQ(process.Wait(std::chrono::seconds(30)), 128 + signal)
            << process.Out() << process.Err();

        std::istringstream ids(ReadFile(temp.Path() / "converter-ids"));
        int converter = 0, offspring = 0;
        ids >> converter >> offspring;
        EXPECT_TRUE(ProcessGone(converter));
        EXPECT_TRUE(ProcessGone(offspring));
        kill(offspring, SIGKILL);
        const std::string video = (folder / "Melodrift Demo Test Tone.flv").string();
        EXPECT_NE(process.Err().find("[1] Converting the audio failed. The video is kept at " +
                                     video + "\n"),
                  std::string::npos)
            << process.Err();
        EXPECT_NE(process.Err().find("[2] Download canceled by user.\n"), std::string::npos)
            << process.Err();
        EXPECT_EQ(fs::file_size(video), 69065u);
        const fs::path part = folder / "Media Fault rate=20000.mp4.part";
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(files,
                  (std::set<std::string>{"Melodrift Demo Test Tone.flv", part.filename().string(),
                                         part.filename().string() + ".resume"}));
        EXPECT_EQ(ReadResumeNote(part.string()).value_or(ResumeNote{}).held, fs::file_size(part));
    }
}

// One job that converts the demo video with SlowConverter, which waits for ever: returns once
// the converter runs. converter stays 0 when the run ended before.
struct ConvertingRun {
    std::unique_ptr<CliProcess> process;
    int converter = 0;
    int offspring = 0;
};

ConvertingRun StartConverting(const fs::path& temp, const fs::path& folder,
                              const std::string& watchUrl) {
    fs::remove(temp / "converter-ids");
    setenv("MELODRIFT_FFMPEG", SlowConverter(temp).c_str(), 1);
    ConvertingRun run;
    run.process = std::make_unique<CliProcess>(
        temp, std::vector<std::string>{"--audio", "--quality", "1", "--keep-video", "-d",
                                       folder.string(), watchUrl});
    unsetenv("MELODRIFT_FFMPEG");
    while (!fs::exists(temp / "converter-ids") || ReadFile(temp / "converter-ids").empty()) {
        if (!run.process->Running()) return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::istringstream ids(ReadFile(temp / "converter-ids"));
    ids >> run.converter >> run.offspring;
    return run;
}

// A signal that ends the run while its one job converts ends the converter, and so the job,
// at once. However the job's end and the signal's notice race to the run, the exit status is
// the signal's, never that of a plain failure. Round after round, since a race shows only now
// and then.
TEST_F(CliTest, TerminationDuringAConversionAlwaysExitsWithTheSignal) {
    constexpr int kRounds = 12;
    for (const int signal : {SIGTERM, SIGHUP}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", round " + std::to_string(round));
            const fs::path folder =
                temp.Path() / ("race-" + std::to_string(signal) + "-" + std::to_string(round));
            const ConvertingRun run = StartConverting(temp.Path(), folder, site->WatchUrl("demo"));
            ASSERT_NE(run.converter, 0) << run.process->Out() << run.process->Err();
            run.process->Signal(signal);
            ASSERT_EQ(run.process->Wait(std::chrono::seconds(30)), 128 + signal)
                << run.process->Out() << run.process->Err();
            kill(run.offspring, SIGKILL);
        }
    }
}

// The program killed outright (kill -9, the system out of memory) while it converts: nothing
// of it runs to end the converter, which must not write on for ever into a file that nobody
// will finish. The converter dies with the program; the video stays whole.
TEST_F(CliTest, ConverterDiesWithAKilledProgram) {
    const fs::path folder = temp.Path() / "killed";
    const ConvertingRun run = StartConverting(temp.Path(), folder, site->WatchUrl("demo"));
    ASSERT_NE(run.converter, 0) << run.process->Out() << run.process->Err();
    run.process->Signal(SIGKILL);
    EXPECT_EQ(run.process->Wait(), -1);
    const bool gone = ProcessGone(run.converter);
    if (!gone) kill(run.converter, SIGKILL);
    kill(run.offspring, SIGKILL);
    EXPECT_TRUE(gone);
    EXPECT_EQ(fs::file_size(folder / "Melodrift Demo Test Tone.flv"), 69065u);
}

// The line of each job ("[N] ..."), job by job, that says how it ended.
std::vector<std::vector<std::string>> OutcomeLines(const std::string& out, std::size_t jobs) {
    std::vector<std::vector<std::string>> lines(jobs);
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        const std::size_t close = line.find("] ");
        if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
        const std::string said = line.substr(close + 2);
        if (said == "Job completed successfully." || said == "Cannot start the job." ||
            said == "Cannot download the video at this time, please try later." ||
            said == "Download canceled by user.") {
            lines.at(std::stoul(line.substr(1, close - 1)) - 1).push_back(said);
        }
    }
    return lines;
}

// The process may hold only so many threads: the preloaded hook, counting the Ctrl-C watch.
Launch ThreadLimit(int threads) {
    Launch launch;
    launch.environment = {"LD_PRELOAD=" THREAD_LIMIT_PRELOAD,
                          "MELODRIFT_TEST_THREAD_LIMIT=" + std::to_string(threads),
                          "ASAN_OPTIONS=verify_asan_link_order=0"};
    return launch;
}

// The process may hold only so many threads. A job that cannot start waits
// for a running one to end and give its thread back; with nothing running to wait for, it fails.
// Either way every address gets one line that tells how it ended.
TEST_F(CliTest, JobsThatCannotStartWaitForRunningOnes) {
    struct Row {
        int threads;
        std::size_t addresses;
        int status;
        const char* outcome;
    };
    for (const Row& row :
         {Row{3, 8, 0, "Job completed successfully."}, Row{1, 3, 1, "Cannot start the job."}}) {
        std::vector<std::string> arguments{"--video", "-d", (temp.Path() / "limited").string()};
        for (std::size_t i = 0; i < row.addresses; ++i)
            arguments.push_back(site->WatchUrl(i % 2 ? "fmt-18" : "demo"));
        EXPECT_EQ(Run(arguments, ThreadLimit(row.threads)), row.status) << out << err;
        const auto outcomes = OutcomeLines(err, row.addresses);
        for (std::size_t job = 0; job < row.addresses; ++job) {
            EXPECT_EQ(outcomes[job], std::vector<std::string>{row.outcome})
                << "job " << job + 1 << "\n"
                << err;
        }
    }
}

// Ctrl-C while jobs wait for room to start: they never start, and say so.
TEST_F(CliTest, InterruptReachesJobsThatWaitToStart) {
    CliProcess process(
        temp.Path(),
        {"--video", "-d", (temp.Path() / "slow").string(), site->WatchUrl("media-slow"),
         site->WatchUrl("media-slow"), site->WatchUrl("media-slow")},
        ThreadLimit(2));
    ASSERT_TRUE(process.WaitForProgress("Downloading..")) << process.Out() << process.Err();
    process.Interrupt();
    EXPECT_EQ(process.Wait(std::chrono::seconds(30)), 130);
    const auto outcomes = OutcomeLines(process.Err(), 3);
    for (std::size_t job = 0; job < 3; ++job) {
        EXPECT_EQ(outcomes[job], std::vector<std::string>{"Download canceled by user."})
            << job + 1 << process.Err();
    }
}

// `melodrift-cli ... | head -1`: the reader goes away after the first line. The downloads run
// on to complete files, and the exit status still tells how they went (one address fails).
TEST_F(CliTest, ClosedOutputPipeLeavesTheJobsRunning) {
    auto arguments = [this](const char* folder) {
        return std::vector<std::string>{"--video",
                                        "-d",
                                        (temp.Path() / folder).string(),
                                        site->WatchUrl("demo"),
                                        site->WatchUrl("fmt-18"),
                                        site->WatchUrl("no-map")};
    };
    ASSERT_EQ(Run(arguments("whole")), 1) << out << err;

    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the program holds only the writing end
    Launch piped;
    piped.output = ends[1];
    CliProcess process(temp.Path(), arguments("piped"), piped);
    close(ends[1]);
    std::string first;
    for (char c = 0; read(ends[0], &c, 1) == 1 && c != '\n';) first += c;
    close(ends[0]);
    EXPECT_EQ(process.Wait(), 1) << process.Err();
    EXPECT_FALSE(first.empty());

    for (const char* name : {"Melodrift Demo Test Tone.mp4", "Format 18.mp4"}) {
        const std::string whole = ReadFile(temp.Path() / "whole" / name);
        EXPECT_FALSE(whole.empty()) << name;
        EXPECT_TRUE(ReadFile(temp.Path() / "piped" / name) == whole) << name;
    }
}

// Links from a file and from standard input, one a line: blank lines and comments give nothing,
// blanks around a link and Windows line ends are dropped; links given as arguments come first.
TEST_F(CliTest, LinksFromAFileAndFromStandardInput) {
    const fs::path list = temp.Path() / "links.txt";
    std::ofstream(list, std::ios::binary)
        << "\xEF\xBB\xBF# the videos of the week\r\n\r\n  " << site->WatchUrl("fmt-18")
        << "  \r\n\t# " << site->WatchUrl("no-map") << "\n"
        << site->WatchUrl("fmt-22");
    const fs::path folder = temp.Path() / "listed";
    EXPECT_EQ(Run({"--video", "-d", folder.string(), site->WatchUrl("demo"), "-i", list.string()}),
              0)
        << out << err;
    for (const char* name : {"Melodrift Demo Test Tone.mp4", "Format 18.mp4", "Format 22.mp4"})
        EXPECT_NE(out.find((folder / name).string() + "\n"), std::string::npos) << name << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(err.find("[3] Format 22.mp4\n"), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("3 of 3 links finished.\n")) << err;

    std::ofstream(temp.Path() / "piped") << site->WatchUrl("fmt-37") << "\n\n";
    Launch piped;
    piped.input = (temp.Path() / "piped").string();
    EXPECT_EQ(Run({"--video", "-o", "from-stdin.mp4", "-d", folder.string(), "-i", "-"}, piped), 0)
        << out << err;
    EXPECT_EQ(out, (folder / "from-stdin.mp4").string() + "\n");
}

// --verbose shows each request's address and answer and the converter's command line, with no
// credentials: neither those of the address nor the media address's signature.
TEST_F(CliTest, VerboseShowsRequestsAndTheConverter) {
    const std::string port = std::to_string(site->Port());
    const std::string watch = "http://melody:hunter2@127.0.0.1:" + port + "/watch?v=demo";
    EXPECT_EQ(Run({"-v", "-d", (temp.Path() / "told").string(), watch}), 0) << out << err;
    EXPECT_NE(err.find("[1] GET http://***@127.0.0.1:" + port + "/watch?v=demo: HTTP 200\n"),
              std::string::npos)
        << err;
    const std::regex media(
        R"(\[1\] GET http://127\.0\.0\.1:[0-9]+/videoplayback\?[^ ]*(sig|signature)=\*\*\*[^ ]*: HTTP 200\n)");
    EXPECT_TRUE(std::regex_search(err, media)) << err;
    EXPECT_NE(err.find("[1] Converter: ffmpeg "), std::string::npos) << err;
    EXPECT_NE(err.find(" -acodec libmp3lame "), std::string::npos) << err;
    EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;

    // Without it, none of that.
    EXPECT_EQ(Run({"-d", (temp.Path() / "untold").string(), site->WatchUrl("demo")}), 0);
    EXPECT_EQ(err.find("GET "), std::string::npos) << err;
    EXPECT_EQ(err.find("Converter: "), std::string::npos) << err;
}

// --limit-rate holds the whole run, every download together, to the rate: four downloads at
// once that would each take it alone take four times as long. Judged over about ten seconds
// from the bytes saved and the time the downloads took: the run's time less that of the same
// run without a limit (starting, reading the pages), which a loaded machine stretches.
TEST_F(CliTest, LimitRateHoldsTheWholeRun) {
    const auto timedRun = [&](const std::string& folder, std::vector<std::string> limit) {
        std::vector<std::string> arguments = {"--video", "-d", (temp.Path() / folder).string()};
        arguments.insert(arguments.end(), limit.begin(), limit.end());
        for (const char* id : {"fmt-18", "title-element", "unicode-title", "entities"})
            arguments.push_back(site->WatchUrl(id));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(arguments), 0) << out << err;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const double unlimited = timedRun("unlimited", {});
    const double limited = timedRun("limited", {"--limit-rate", "26K"});
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(temp.Path() / "limited"))
        bytes += entry.file_size();
    ASSERT_EQ(bytes, 4 * jobtest::SampleBytes(18).size());
    const double rate = static_cast<double>(bytes) / (limited - unlimited);
    // Under ThreadSanitizer the program runs many times slower, and unevenly so: the two runs'
    // times then say little about the rate. The downloads above still run there, for the races.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the rate is judged in the normal build (" << rate << " B/s here)";
#endif
    EXPECT_NEAR(rate, 26 * 1024, 0.1 * 26 * 1024)
        << bytes << " bytes in " << limited << " s, " << unlimited << " s without the limit";
}

}  // namespace
