#include <utility>
#include <cstring>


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

}  // namespace platform
