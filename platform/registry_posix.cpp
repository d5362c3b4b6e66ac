#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "platform/utf16.h"

// The registry as one regedit-format file per root. Readers take no lock: a file is only ever
// replaced whole by rename, so a reader sees the old or the new one. Writers serialise on
// flock() of "<file>.lock" (the data file itself cannot carry the lock, its inode changes with
// every save), re-read the file under the lock and apply only their own change to it, so two
// programs saving at once keep each other's keys.
namespace platform {
namespace {

// Far beyond any settings file; a larger one is left alone rather than read into memory.
constexpr off_t kMaxFileSize = 64 << 20;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting what close() said (a late write error shows up here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

const char* RootName(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::CurrentUser:
            return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::Users:
            return "HKEY_USERS";
        default:
            return nullptr;
    }
}

bool IsValidUtf8(const std::string& text) {
    bool exact = false;
    Utf8ToUtf16(text, &exact);
    return exact;
}

// Relative, no empty component, nothing that would break a line of the file.
bool IsValidKeyPath(const std::string& path) {
    if (path.empty()) return true;
    if (path.front() == '\\' || path.back() == '\\') return false;
    if (path.find("\\\\") != std::string::npos) return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return IsValidUtf8(path);
}

enum class FileState { Missing, Loaded, Unreadable, NotRegular, TooLarge, Garbled };

struct LoadedFile {
    FileState state = FileState::Missing;
    RegFile file;
    mode_t mode = 0;
    std::string why;  // why it cannot be read, for the user; empty when it can
};

// 0 when the whole file was read, else the errno; EFBIG when it grows past the limit.
int ReadAll(int fd, off_t size, std::string& bytes) {
    bytes.reserve(static_cast<std::size_t>(size));  // no second, doubled buffer while it grows
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return 0;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) return EFBIG;
    }
}

LoadedFile Failed(FileState state, std::string why) {
    LoadedFile loaded;
    loaded.state = state;
    loaded.why = std::move(why);
    return loaded;
}

// With a key's full path, only that key and those below it are kept of the file (all of it is
// checked): what opening a key needs, at little more than the file's text in memory.
LoadedFile Load(const std::string& location, std::string_view onlyKey = {}) {
    // Without O_NONBLOCK a FIFO at the path would hold the open until a writer came.
    FileDescriptor fd(::open(location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return LoadedFile{};
        return Failed(FileState::Unreadable, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Failed(FileState::Unreadable, std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Failed(FileState::NotRegular, "it is not a regular file");
    std::string bytes;
    const int error = info.st_size > kMaxFileSize ? EFBIG : ReadAll(fd.get(), info.st_size, bytes);
    if (error == EFBIG) return Failed(FileState::TooLarge, "it is larger than 64 MB");
    if (error != 0) return Failed(FileState::Unreadable, std::strerror(error));
    auto parsed = RegFile::ParseKey(std::move(bytes), onlyKey);
    if (!parsed) return Failed(FileState::Garbled, "it is not a registry file this program reads");
    LoadedFile loaded;
    loaded.state = FileState::Loaded;
    loaded.mode = info.st_mode & 07777;
    loaded.file = std::move(*parsed);
    return loaded;
}

// Keeps a file that cannot be understood as "<file>.bad" (or .bad.1, .bad.2, ... when earlier
// ones are there) so that the save that replaces it destroys nothing.
bool MoveAside(const std::string& location) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = location + ".bad";
        if (attempt > 0) target += '.' + std::to_string(attempt);
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) continue;
        return ::rename(location.c_str(), target.c_str()) == 0;
    }
    errno = EEXIST;
    return false;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) errno = ENOSPC;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string FolderOf(const std::string& location) {
    const std::string folder = std::filesystem::path(location).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Temporary file in the same folder, flushed, then renamed over the old one: a crash at any
// point leaves either the old file or the new one. 0 when done, else the errno.
int ReplaceFile(const std::string& location, const std::string& bytes, mode_t keepMode) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = location + ".tmp." + std::to_string(::getpid()) + '.' +
                    std::to_string(counter.fetch_add(1));
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return errno;
    }
    if (raw < 0) return EEXIST;
    FileDescriptor fd(raw);
    const bool written =
        WriteAll(fd.get(), bytes) && (keepMode == 0 || ::fchmod(fd.get(), keepMode) == 0) &&
        ::fsync(fd.get()) == 0 && fd.Close() && ::rename(temporary.c_str(), location.c_str()) == 0;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    // Makes the rename itself durable; the data is safe either way, so failure is not fatal.
    FileDescriptor folder(::open(FolderOf(location).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return 0;
}

// A temporary file exists only while its writer holds the lock; one found by the lock's holder
// was left by a writer that died mid-save.
void RemoveLeftovers(const std::string& location) {
    const std::filesystem::path file(location);
    const std::string prefix = file.filename().string() + ".tmp.";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(location), error)) {
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove(entry.path(), error);
    }
}

// The file a save replaces: a symbolic link at the location stays, and the file it leads to
// (through any chain of links) is replaced instead. Empty for a loop of links.
std::string FileBehindLinks(const std::string& location) {
    std::filesystem::path path = location;
    std::error_code error;
    for (int hops = 0; hops < 40; ++hops) {
        if (!std::filesystem::is_symlink(path, error)) return path.string();
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return {};
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

std::string CannotWrite(const std::string& location, const std::string& why) {
    return "cannot write " + location + ": " + why;
}

// Applies change to the file's current contents under the lock and saves the result when
// change reports that it changed something. Empty when done, else why not, for the user.
std::string ChangeFile(const std::string& location, const std::function<bool(RegFile&)>& change) {
    const std::string file = FileBehindLinks(location);
    if (file.empty()) return CannotWrite(location, std::strerror(ELOOP));
    std::error_code error;
    std::filesystem::create_directories(FolderOf(file), error);
    if (error) return CannotWrite(file, error.message());
    FileDescriptor lock(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.get() < 0) return CannotWrite(file, std::strerror(errno));
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return CannotWrite(file, std::strerror(errno));

    RemoveLeftovers(file);
    LoadedFile current = Load(file);
    switch (current.state) {
        case FileState::Unreadable:
        case FileState::NotRegular:
            return CannotWrite(file, current.why);
        case FileState::TooLarge:
        case FileState::Garbled:
            if (!MoveAside(file)) return CannotWrite(file, std::strerror(errno));
            current = LoadedFile{};
            break;
        case FileState::Missing:
        case FileState::Loaded:
            break;
    }
    if (!change(current.file)) return {};
    const int failure = ReplaceFile(file, current.file.Serialize(), current.mode);
    return failure == 0 ? std::string() : CannotWrite(file, std::strerror(failure));
}

std::string FullPath(RegistryRoot root, const std::string& path) {
    std::string full = RootName(root);
    if (!path.empty()) full += '\\' + path;
    return full;
}

}  // namespace

struct RegistryKey::Impl {
    std::string location;
    std::string fullPath;
    std::vector<RegFileValue> values;  // as read when opened, with this key's own changes
};

namespace {

// The key's values in the file, for a key object's copy.
std::vector<RegFileValue> ValuesOf(const RegFile& file, const std::string& fullPath) {
    const RegFileKey* key = file.FindKey(fullPath);
    return key ? key->values : std::vector<RegFileValue>{};
}

bool IsValidValueName(const std::string& name) {
    // A NUL cannot be written into the file, and malformed UTF-8 would come back changed.
    return name.find('\0') == std::string::npos && IsValidUtf8(name);
}

}  // namespace

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::string& path,
                                             RegistryAccess /*access*/, std::string* problem) {
    std::string location = RegistryFileLocation(root);
    if (location.empty() || !IsValidKeyPath(path)) return std::nullopt;
    std::string full = FullPath(root, path);
    LoadedFile loaded = Load(location, full);
    if (!loaded.why.empty() && problem) *problem = "cannot read " + location + ": " + loaded.why;
    // A root always exists, even before its file does or when it cannot be read.
    if (!path.empty() && (loaded.state != FileState::Loaded || !loaded.file.HasKey(full)))
        return std::nullopt;
    std::vector<RegFileValue> values = ValuesOf(loaded.file, full);
    return RegistryKey(
        std::make_unique<Impl>(Impl{std::move(location), std::move(full), std::move(values)}));
}

std::optional<RegistryKey> RegistryKey::Create(RegistryRoot root, const std::string& path) {
    if (path.empty()) return Open(root, path, RegistryAccess::All);
    std::string location = RegistryFileLocation(root);
    if (location.empty() || !IsValidKeyPath(path)) return std::nullopt;
    std::string full = FullPath(root, path);
    std::vector<RegFileValue> values;
    const std::string problem = ChangeFile(location, [&](RegFile& file) {
        values = ValuesOf(file, full);
        if (file.HasKey(full)) return false;
        file.AddKey(full);
        return true;
    });
    if (!problem.empty()) return std::nullopt;
    return RegistryKey(
        std::make_unique<Impl>(Impl{std::move(location), std::move(full), std::move(values)}));
}

std::string RegistryKey::CreateAndSet(RegistryRoot root, const std::string& path,
                                      const std::vector<RegistryNamedValue>& values) {
    const std::string location = RegistryFileLocation(root);
    if (location.empty()) return "no registry file holds this root";
    if (!IsValidKeyPath(path)) return "invalid registry key name: " + path;
    for (const auto& [name, value] : values)
        if (!IsValidValueName(name)) return "invalid registry value name: " + name;
    const std::string full = FullPath(root, path);
    return ChangeFile(location, [&](RegFile& file) {
        bool changed = !file.HasKey(full);
        RegFileKey& key = file.AddKey(full);
        for (const auto& [name, value] : values) {
            if (const RegistryValue* current = key.FindValue(name); current && *current == value)
                continue;
            key.SetValue(name, value);
            changed = true;
        }
        return changed;
    });
}

std::optional<RegistryValue> RegistryKey::Query(const std::string& name) const {
    for (const auto& entry : impl_->values)
        if (RegistryNamesEqual(entry.name, name)) return entry.value;
    return std::nullopt;
}

bool RegistryKey::Set(const std::string& name, const RegistryValue& value) {
    if (!IsValidValueName(name)) return false;
    const std::string problem = ChangeFile(impl_->location, [&](RegFile& file) {
        RegFileKey& key = file.AddKey(impl_->fullPath);
        const RegistryValue* current = key.FindValue(name);
        const bool changed = !current || *current != value;
        if (changed) key.SetValue(name, value);
        impl_->values = key.values;
        return changed;
    });
    return problem.empty();
}

std::string RegistryFileLocation(RegistryRoot root) {
    std::string user;
    if (const char* overridden = std::getenv("MELODRIFT_REGISTRY"); overridden && *overridden) {
        user = overridden;
    } else {
        user = ConfigDirectory() + "/Brackenfold/user.reg";
    }
    switch (root) {
        case RegistryRoot::CurrentUser:
            return user;
        case RegistryRoot::LocalMachine:
            return FolderOf(user) + "/machine.reg";
        case RegistryRoot::Users:
            return FolderOf(user) + "/users.reg";
        default:
            return {};
    }
}

}  // namespace platform
