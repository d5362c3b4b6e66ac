// How a load and a save use the settings file: how often they open and replace it, and what
// they do with what they find at its path (a huge file, a link, a FIFO).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/settings.h"
#include "temp_registry.h"

namespace {

namespace fs = std::filesystem;
using StoreFile = TempRegistry;

// What happened to the names in one folder while it was watched: opens and arrivals by rename.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        // Closes are watched too, though not counted: the kernel merges an event into an identical
        // one queued just before it, and a close between two opens keeps them apart.
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE | IN_MOVED_TO), 0);
    }
    ~FolderWatch() { ::close(fd_); }

    struct Counts {
        std::map<std::string, int> opened;
        std::map<std::string, int> renamedTo;
    };
    Counts Take() {
        Counts counts;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {  // events of the folder itself have no name
                    if (event->mask & IN_OPEN) ++counts.opened[event->name];
                    if (event->mask & IN_MOVED_TO) ++counts.renamedTo[event->name];
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    }

private:
    int fd_;
};

// Loading reads the file once for the whole record, however many values it holds; saving reads
// it once, takes the lock once and replaces the file once for all six values.
TEST_F(StoreFile, LoadAndSaveUseTheFileOnce) {
    WriteSettingsKey("\"HUE\"=hex:07,00,00,00\n\"SavedDir\"=\"/music\"");
    for (const bool keyExists : {true, false}) {
        SCOPED_TRACE(keyExists ? "key there" : "first save");
        if (!keyExists) fs::remove(file_);
        FolderWatch watch(folder_);
        AppSettings settings;
        EXPECT_EQ(LoadSettings(settings), "");
        if (keyExists) {
            EXPECT_EQ(settings.HUE, 7);
        }
        const auto loaded = watch.Take();
        EXPECT_EQ(loaded.opened.count("user.reg") ? loaded.opened.at("user.reg") : 0,
                  keyExists ? 1 : 0);
        EXPECT_EQ(loaded.opened.count("user.reg.lock"), 0u) << "a reader takes no lock";

        settings.Satu = 150;
        EXPECT_EQ(SaveSettings(settings), "");
        const auto saved = watch.Take();
        EXPECT_EQ(saved.opened.count("user.reg") ? saved.opened.at("user.reg") : 0,
                  keyExists ? 1 : 0);
        EXPECT_EQ(saved.opened.at("user.reg.lock"), 1);
        EXPECT_EQ(saved.renamedTo, (std::map<std::string, int>{{"user.reg", 1}}));
        EXPECT_EQ(Saved().FindKey(kSettingsSection)->values.size(), 6u);
    }
}

// Larger than any settings file: not read, but kept aside like any file that cannot be read,
// so that the save that follows can write the settings.
TEST_F(StoreFile, OversizedFileIsKeptAsideThenSaved) {
    constexpr off_t kSize = (64 << 20) + 1;
    {
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);  // sparse: costs no disk
        ::close(fd);
    }
    AppSettings settings;
    const std::string problem = LoadSettings(settings);
    EXPECT_NE(problem.find("larger than 64 MB"), std::string::npos) << problem;
    EXPECT_EQ(settings.HUE, 32);

    settings.HUE = 99;
    EXPECT_EQ(SaveSettings(settings), "");
    EXPECT_EQ(fs::file_size(folder_ / "user.reg.bad"), static_cast<std::uintmax_t>(kSize));
    EXPECT_EQ(Saved().FindKey(kSettingsSection)->FindValue("HUE")->data,
              (std::vector<std::uint8_t>{99, 0, 0, 0}));
}

// A link at the settings path (a dotfiles folder, say) stays a link; the file behind it, through
// any chain of links, gets the settings, and so does a link whose file is not there yet.
TEST_F(StoreFile, LinkedFileIsWrittenThroughTheLink) {
    const fs::path dotfiles = folder_ / "dotfiles";
    fs::create_directory(dotfiles);
    const struct {
        const char* label;
        fs::path linkTarget;  // what user.reg points to
        fs::path middleLink;  // a second link on the way, when set
        fs::path finalFile;   // the regular file at the end
        bool fileExists;
    } cases[] = {
        {"relative link", "dotfiles/user.reg", {}, dotfiles / "user.reg", true},
        {"chain of links", folder_ / "middle.reg", folder_ / "middle.reg", dotfiles / "chained.reg",
         true},
        {"link to a missing file", "dotfiles/new.reg", {}, dotfiles / "new.reg", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.label);
        fs::remove(file_);
        if (!entry.middleLink.empty()) {
            fs::remove(entry.middleLink);
            fs::create_symlink(entry.finalFile, entry.middleLink);
        }
        fs::create_symlink(entry.linkTarget, file_);
        if (entry.fileExists)
            WriteBytes(entry.finalFile,
                       AsRegedit("Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"kept\"\n"));

        AppSettings settings;
        settings.Type = 1;
        EXPECT_EQ(SaveSettings(settings), "");
        EXPECT_TRUE(fs::is_symlink(file_));
        EXPECT_EQ(fs::read_symlink(file_), entry.linkTarget);
        const auto saved = platform::RegFile::Parse(ReadBytes(entry.finalFile));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->FindKey(kSettingsSection)->FindValue("Type")->data,
                  (std::vector<std::uint8_t>{1, 0, 0, 0}));
        EXPECT_EQ(saved->FindKey("HKEY_CURRENT_USER\\Software\\Other") != nullptr,
                  entry.fileExists);

        AppSettings loaded;
        EXPECT_EQ(LoadSettings(loaded), "");
        EXPECT_EQ(loaded.Type, 1);
    }
    fs::remove(file_);
    fs::create_symlink("user.reg", file_);
    EXPECT_NE(SaveSettings(AppSettings{}).find("cannot write"), std::string::npos)
        << "a loop of links";
}

// Opening a FIFO for reading waits for a writer: the load must not, and neither read nor save
// may use it. A device or folder at the path is refused the same way.
TEST_F(StoreFile, FifoAtThePathIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
    AppSettings settings;
    std::string loadProblem;
    std::string saveProblem;
    std::atomic<bool> done{false};
    std::thread user([&] {
        loadProblem = LoadSettings(settings);
        saveProblem = SaveSettings(settings);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << "the load waited on the FIFO";
    // Frees a reader stuck in open(), so that the thread can be joined either way.
    for (int round = 0; !done && round < 100; ++round) {
        const int writer = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    user.join();
    EXPECT_NE(loadProblem.find("not a regular file"), std::string::npos) << loadProblem;
    EXPECT_NE(saveProblem.find("not a regular file"), std::string::npos) << saveProblem;
    EXPECT_EQ(settings.HUE, 32);
    struct stat info {};
    ASSERT_EQ(::lstat(file_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left where it is";
}

}  // namespace
