#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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
        case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case RegistryRoot::Users: return "HKEY_USERS";
        default: return nullptr;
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

enum class FileState { Missing, Loaded, Unreadable, Garbled };

struct LoadedFile {
    FileState state = FileState::Missing;
    RegFile file;
    mode_t mode = 0;
};

bool ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) return false;
    }
}

LoadedFile Load(const std::string& location) {
    LoadedFile loaded;
    FileDescriptor fd(::open(location.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        loaded.state = (errno == ENOENT) ? FileState::Missing : FileState::Unreadable;
        return loaded;
    }
    struct stat info {};
    std::string bytes;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize ||
        !ReadAll(fd.get(), bytes)) {
        loaded.state = FileState::Unreadable;
        return loaded;
    }
    loaded.mode = info.st_mode & 07777;
    auto parsed = RegFile::Parse(bytes);
    if (!parsed) {
        loaded.state = FileState::Garbled;
        return loaded;
    }
    loaded.state = FileState::Loaded;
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
    return false;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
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
// point leaves either the old file or the new one.
bool ReplaceFile(const std::string& location, const std::string& bytes, mode_t keepMode) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temporary = location + ".tmp." + std::to_string(::getpid()) + '.' +
                    std::to_string(counter.fetch_add(1));
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return false;
    }
    if (raw < 0) return false;
    FileDescriptor fd(raw);
    const bool written = WriteAll(fd.get(), bytes) &&
                         (keepMode == 0 || ::fchmod(fd.get(), keepMode) == 0) &&
                         ::fsync(fd.get()) == 0 && fd.Close() &&
                         ::rename(temporary.c_str(), location.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable; the data is safe either way, so failure is not fatal.
    FileDescriptor folder(::open(FolderOf(location).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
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

// Applies change to the file's current contents under the lock and saves the result when
// change reports that it changed something.
bool ChangeFile(const std::string& location, const std::function<bool(RegFile&)>& change) {
    std::error_code error;
    std::filesystem::create_directories(FolderOf(location), error);
    if (error) return false;
    FileDescriptor lock(::open((location + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.get() < 0) return false;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return false;

    RemoveLeftovers(location);
    LoadedFile current = Load(location);
    if (current.state == FileState::Unreadable) return false;
    if (current.state == FileState::Garbled) {
        if (!MoveAside(location)) return false;
        current = LoadedFile{};
    }
    if (!change(current.file)) return true;
    return ReplaceFile(location, current.file.Serialize(), current.mode);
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
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::string& path,
                                             RegistryAccess /*access*/) {
    std::string location = RegistryFileLocation(root);
    if (location.empty() || !IsValidKeyPath(path)) return std::nullopt;
    std::string full = FullPath(root, path);
    // A root always exists, even before its file does.
    if (!path.empty()) {
        const LoadedFile loaded = Load(location);
        if (loaded.state != FileState::Loaded || !loaded.file.HasKey(full)) return std::nullopt;
    }
    return RegistryKey(std::make_unique<Impl>(Impl{std::move(location), std::move(full)}));
}

std::optional<RegistryKey> RegistryKey::Create(RegistryRoot root, const std::string& path) {
    std::string location = RegistryFileLocation(root);
    if (location.empty() || !IsValidKeyPath(path)) return std::nullopt;
    std::string full = FullPath(root, path);
    if (!path.empty()) {
        const bool created = ChangeFile(location, [&](RegFile& file) {
            if (file.HasKey(full)) return false;
            file.AddKey(full);
            return true;
        });
        if (!created) return std::nullopt;
    }
    return RegistryKey(std::make_unique<Impl>(Impl{std::move(location), std::move(full)}));
}

std::optional<RegistryValue> RegistryKey::Query(const std::string& name) const {
    const LoadedFile loaded = Load(impl_->location);
    if (loaded.state != FileState::Loaded) return std::nullopt;
    const RegFileKey* key = loaded.file.FindKey(impl_->fullPath);
    if (!key) return std::nullopt;
    const RegistryValue* value = key->FindValue(name);
    if (!value) return std::nullopt;
    return *value;
}

bool RegistryKey::Set(const std::string& name, const RegistryValue& value) {
    // A NUL cannot be written into the file, and malformed UTF-8 would come back changed.
    if (name.find('\0') != std::string::npos || !IsValidUtf8(name)) return false;
    return ChangeFile(impl_->location, [&](RegFile& file) {
        RegFileKey& key = file.AddKey(impl_->fullPath);
        if (const RegistryValue* current = key.FindValue(name); current && *current == value)
            return false;
        key.SetValue(name, value);
        return true;
    });
}

std::string RegistryFileLocation(RegistryRoot root) {
    std::string user;
    if (const char* overridden = std::getenv("MELODRIFT_REGISTRY"); overridden && *overridden) {
        user = overridden;
    } else {
        user = ConfigDirectory() + "/Brackenfold/user.reg";
    }
    switch (root) {
        case RegistryRoot::CurrentUser: return user;
        case RegistryRoot::LocalMachine: return FolderOf(user) + "/machine.reg";
        case RegistryRoot::Users: return FolderOf(user) + "/users.reg";
        default: return {};
    }
}

}  // namespace platform
