#include <cstring>
#include <system_error>
#include <utility>

#include "platform/file_handle.h"
#include "platform/file_system.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

OutputFile::OutputFile(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle)), buffer_(new char[kBufferSize]) {}

OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::CreateExclusive(const std::string& path, FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Exclusive, outcome);
    if (!handle) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

std::unique_ptr<OutputFile> OutputFile::CreateOrTruncate(const std::string& path, FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Truncate, outcome);
    if (!handle) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

std::unique_ptr<OutputFile> OutputFile::OpenToContinue(const std::string& path, FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Continue, outcome);
    if (!handle) return nullptr;
    std::uint64_t size = 0;
    if (!SeekToEnd(*handle, size, outcome.errorText)) {
        outcome.ok = false;
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile(std::move(handle)));
    file->size_ = size;
    return file;
}

bool OutputFile::Restart() {
    if (Failed() || !handle_) return false;
    buffered_ = 0;
    size_ = 0;
    return EmptyFile(*handle_, errorText_);
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (Failed() || !handle_) return false;
    if (buffered_ + size > kBufferSize && !Flush()) return false;
    if (size >= kBufferSize) {
        if (!WriteAll(*handle_, data, size, errorText_)) return false;
    } else {
        std::memcpy(buffer_.get() + buffered_, data, size);
        buffered_ += size;
    }
    size_ += size;
    return true;
}

bool OutputFile::Flush() {
    const std::size_t count = std::exchange(buffered_, 0);
    return count == 0 || WriteAll(*handle_, buffer_.get(), count, errorText_);
}

bool OutputFile::Close() {
    if (!handle_) return !Failed();
    if (!Failed()) Flush();
    std::string closeError;
    if (!CloseNow(*handle_, closeError) && !Failed()) errorText_ = closeError;
    handle_.reset();
    return !Failed();
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    if (HoldsNul(path)) return std::nullopt;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), error);
    if (error) return std::nullopt;
    return size;
}

std::filesystem::path PathFromUtf8(std::string_view path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && !HoldsNul(path) && std::filesystem::is_directory(PathFromUtf8(path), error);
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    return !HoldsNul(path) && std::filesystem::create_directory(PathFromUtf8(path), error) && !error;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || HoldsNul(path)) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    return PathToUtf8(absolute.lexically_normal().make_preferred());
}

}  // namespace platform
