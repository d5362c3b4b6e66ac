#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_system.h"

namespace platform {

OutputFile::Handle::~Handle() {
    if (open) ::close(static_cast<int>(native));
}

namespace {

FileOutcome Failure(int error) {
    FileOutcome outcome;
    outcome.nameTaken = error == EEXIST || error == ENOTEMPTY;
    outcome.errorText = std::strerror(error);
    return outcome;
}

FileOutcome Success() {
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

FileOutcome NulInPath() {
    FileOutcome outcome;
    outcome.errorText = kNulInPathText;
    return outcome;
}

// For file systems that cannot rename without replacing: a second name made by link cannot
// replace anything either, and dropping the first name then completes the move. A file system
// without links either gets a look before the rename, the best it allows.
FileOutcome LinkThenUnlink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno != EPERM && errno != ENOTSUP) return Failure(errno);
        if (FileExists(to)) return Failure(EEXIST);
        if (::rename(from.c_str(), to.c_str()) != 0) return Failure(errno);
        return Success();
    }
    if (::unlink(from.c_str()) != 0) return Failure(errno);
    return Success();
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Opens without following a link in the last step and without waiting for a FIFO's other end.
int OpenNoFollow(const std::string& path, int access) {
    if (HoldsNul(path)) {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::unique_ptr<OutputFile::Handle> OpenForWriting(const std::string& path, CreateMode mode,
                                                   FileOutcome& outcome) {
    if (HoldsNul(path)) {
        outcome = NulInPath();
        return nullptr;
    }
    // O_EXCL also refuses a dangling link, so nothing can steer the file elsewhere; a file that is
    // continued is never reached through a link either.
    int how = (mode == CreateMode::ExclusiveForChild ? O_RDWR : O_WRONLY) | O_CLOEXEC;
    if (mode == CreateMode::Exclusive || mode == CreateMode::ExclusiveForChild)
        how |= O_CREAT | O_EXCL;
    if (mode == CreateMode::Truncate) how |= O_CREAT | O_TRUNC;
    if (mode == CreateMode::Continue)
        how |= O_NOFOLLOW | O_NONBLOCK;  // a FIFO must not hold the open
    int fd = -1;
    do {
        fd = ::open(path.c_str(), how, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        outcome = Failure(errno);
        return nullptr;
    }
    outcome = Success();
    return std::make_unique<OutputFile::Handle>(fd);
}

bool FactsOf(const OutputFile::Handle& handle, OpenFileFacts& facts) {
    struct stat status {};
    if (::fstat(static_cast<int>(handle.native), &status) != 0) return false;
    facts.regular = S_ISREG(status.st_mode);
    facts.links = static_cast<std::uint64_t>(status.st_nlink);
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.identity = IdentityOf(status);
    return true;
}

std::unique_ptr<OutputFile::Handle> KeepOpen(const OutputFile::Handle& handle) {
    const int copy = ::fcntl(static_cast<int>(handle.native), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    return std::make_unique<OutputFile::Handle>(copy);
}

std::unique_ptr<OutputFile::Handle> OpenToInspect(const std::string& path, bool /*forPublish*/,
                                                  FileOutcome& outcome) {
    const int fd = OpenNoFollow(path, O_RDONLY);
    if (fd < 0) {
        outcome = Failure(errno);
        return nullptr;
    }
    outcome = Success();
    return std::make_unique<OutputFile::Handle>(fd);
}

bool ReadSome(OutputFile::Handle& handle, char* data, std::size_t size, std::size_t& got) {
    ssize_t read = -1;
    do {
        read = ::read(static_cast<int>(handle.native), data, size);
    } while (read < 0 && errno == EINTR);
    got = read > 0 ? static_cast<std::size_t>(read) : 0;
    return read >= 0;
}

FileOutcome MoveOpenFile(OutputFile::Handle& handle, const FileIdentity& made,
                         const std::string& from, const std::string& to) {
    // A second name for the open file itself (the way open(2) names an O_TMPFILE file): no
    // other file can take its place between the look and the move, and an existing name is
    // never replaced.
    const std::string self = "/proc/self/fd/" + std::to_string(handle.native);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        struct stat status {};
        if (::lstat(from.c_str(), &status) == 0 && IdentityOf(status) == made)
            ::unlink(from.c_str());
        return Success();
    }
    if (errno == EEXIST) return Failure(errno);
    // No /proc, or a file system without links (FAT): a rename, then a look at what it moved; a
    // file that slipped in meanwhile goes back to the name it came from.
    const FileOutcome renamed = RenameNoReplace(from, to);
    if (!renamed) return renamed;
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0 && IdentityOf(status) == made) return renamed;
    RenameNoReplace(to, from);
    FileOutcome replaced;
    replaced.errorText = kReplacedFileText;
    return replaced;
}

// The child gets the file as its descriptor 3 (ChildProcess::PassFile); opening this reaches
// the open file itself, not whatever its name holds by then.
std::string ChildOutputFile::NameForChild() const {
    return "/dev/fd/3";
}

bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size,
              std::string& errorText) {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle.native), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            errorText = std::strerror(errno);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SeekToEnd(OutputFile::Handle& handle, std::uint64_t& size, std::string& errorText) {
    const off_t end = ::lseek(static_cast<int>(handle.native), 0, SEEK_END);
    if (end < 0) {
        errorText = std::strerror(errno);
        return false;
    }
    size = static_cast<std::uint64_t>(end);
    return true;
}

bool EmptyFile(OutputFile::Handle& handle, std::string& errorText) {
    const int fd = static_cast<int>(handle.native);
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        errorText = std::strerror(errno);
        return false;
    }
    return true;
}

bool CloseNow(OutputFile::Handle& handle, std::string& errorText) {
    // After close fails the descriptor is gone all the same; never close it twice.
    handle.open = false;
    if (::close(static_cast<int>(handle.native)) != 0 && errno != EINTR) {
        errorText = std::strerror(errno);
        return false;
    }
    return true;
}

FileOutcome RenameNoReplace(const std::string& from, const std::string& to) {
    if (HoldsNul(from) || HoldsNul(to)) return NulInPath();
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Success();
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failure(errno);
#endif
    return LinkThenUnlink(from, to);
}

FileOutcome RemoveFile(const std::string& path) {
    if (HoldsNul(path)) return NulInPath();
    if (::unlink(path.c_str()) != 0) return Failure(errno);
    return Success();
}

void RemoveFileNow(const char* path) {
    ::unlink(path);
}

bool FileExists(const std::string& path) {
    if (HoldsNul(path)) return false;
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool IsRunnable(const std::string& path) {
    return !HoldsNul(path) && ::access(path.c_str(), X_OK) == 0;
}

std::FILE* OpenForReading(const std::string& path) {
    const int fd = OpenNoFollow(path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat status {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace platform
