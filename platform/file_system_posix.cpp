#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace

std::unique_ptr<OutputFile::Handle> OpenForWriting(const std::string& path, CreateMode mode,
                                                   FileOutcome& outcome) {
    if (HoldsNul(path)) {
        outcome = NulInPath();
        return nullptr;
    }
    // O_EXCL also refuses a dangling link, so nothing can steer the file elsewhere; a file that is
    // continued is never reached through a link either.
    int how = O_WRONLY | O_CLOEXEC;
    if (mode == CreateMode::Exclusive) how |= O_CREAT | O_EXCL;
    if (mode == CreateMode::Truncate) how |= O_CREAT | O_TRUNC;
    if (mode == CreateMode::Continue) how |= O_NOFOLLOW | O_NONBLOCK;  // a FIFO must not hold the open
    int fd = -1;
    do {
        fd = ::open(path.c_str(), how, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        outcome = Failure(errno);
        return nullptr;
    }
    struct stat status{};
    if (mode == CreateMode::Continue && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        outcome = Failure(EINVAL);
        return nullptr;
    }
    outcome = Success();
    return std::make_unique<OutputFile::Handle>(fd);
}

bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size, std::string& errorText) {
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
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Success();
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
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
}

bool IsRunnable(const std::string& path) {
    return !HoldsNul(path) && ::access(path.c_str(), X_OK) == 0;
}

std::FILE* OpenForReading(const std::string& path) {
    if (HoldsNul(path)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

}  // namespace platform
