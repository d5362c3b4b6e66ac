#include "platform/write_behind.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/file_handle.h"

namespace platform {
namespace {

// Each buffer. Handing one over wakes the writer, or the caller waits for it: a megabyte makes
// that rare, and the pair costs two megabytes for a file no more than the few written at once.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

std::atomic<unsigned> g_writingBehind{0};

// A quarter of the cores: the caller, the writer and the sender of the bytes each need one, and
// the rest are for the other downloads.
unsigned MostWritingBehind() {
    static const unsigned most = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
    return most;
}

}  // namespace

std::unique_ptr<WriteBehind> WriteBehind::Start(OutputFile::Handle& handle) {
    unsigned running = g_writingBehind.load();
    do {
        if (running >= MostWritingBehind()) return nullptr;
    } while (!g_writingBehind.compare_exchange_weak(running, running + 1));
    return std::unique_ptr<WriteBehind>(new WriteBehind(handle));
}

WriteBehind::WriteBehind(OutputFile::Handle& handle)
    : handle_(handle), thread_([this] { Run(); }) {}

WriteBehind::~WriteBehind() {
    std::string ignored;
    Finish(ignored);
    --g_writingBehind;
}

bool WriteBehind::Write(const char* data, std::size_t size, std::string& errorText) {
    while (size > 0) {
        auto& buffer = buffers_[filling_];
        if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        const std::size_t count = std::min(size, kBufferSize - filled_);
        std::memcpy(buffer.get() + filled_, data, count);
        filled_ += count;
        data += count;
        size -= count;
        if (filled_ == kBufferSize && !HandOver(errorText)) return false;
    }
    return true;
}

// Queues the buffer being filled, and waits until the other one is free to fill.
bool WriteBehind::HandOver(std::string& errorText) {
    std::unique_lock lock(mutex_);
    if (!error_.empty()) {
        errorText = error_;
        return false;
    }
    sizes_[filling_] = std::exchange(filled_, 0);
    ++queued_;
    filling_ = (filling_ + 1) % kBuffers;
    if (writerWaiting_) handed_.notify_one();
    callerWaiting_ = true;
    freed_.wait(lock, [this] { return queued_ < kBuffers; });
    callerWaiting_ = false;
    return true;
}

bool WriteBehind::Finish(std::string& errorText) {
    if (thread_.joinable()) {
        if (filled_ > 0) HandOver(errorText);
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            if (writerWaiting_) handed_.notify_one();
        }
        thread_.join();
        buffers_ = {};
    }
    if (error_.empty()) return true;
    errorText = error_;
    return false;
}

void WriteBehind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerWaiting_ = true;
        handed_.wait(lock, [this] { return queued_ > 0 || ending_; });
        writerWaiting_ = false;
        if (queued_ == 0) return;
        const char* data = buffers_[writing_].get();
        const std::size_t size = sizes_[writing_];
        bool written = error_.empty();
        std::string errorText;
        lock.unlock();
        if (written) written = WriteAll(handle_, data, size, errorText);
        lock.lock();
        if (!written && error_.empty()) error_ = errorText;
        writing_ = (writing_ + 1) % kBuffers;
        --queued_;
        if (callerWaiting_) freed_.notify_one();
    }
}

}  // namespace platform
