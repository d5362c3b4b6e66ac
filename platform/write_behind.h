#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_system.h"

namespace platform {

// Writes a file's bytes on a thread of its own, a buffer behind the caller: while the system
// copies one buffer into the file, the caller fills the other, so that receiving a stream and
// writing it overlap instead of taking turns on one core. OutputFile uses it for long files.
class WriteBehind final {
public:
    // Nothing when as many files as are worth it are already written behind: with more, the
    // cores are busy anyway, and each would only cost its buffers and wake-ups.
    static std::unique_ptr<WriteBehind> Start(OutputFile::Handle& handle);
    ~WriteBehind();  // what was taken is written first, as far as the file takes it
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Takes the bytes; false once a write has failed, with the system's text in errorText.
    bool Write(const char* data, std::size_t size, std::string& errorText);
    // Writes what was taken and waits until the file holds it; false (and errorText) when a
    // write failed. Nothing may be written afterwards.
    bool Finish(std::string& errorText);

private:
    static constexpr std::size_t kBuffers = 2;

    explicit WriteBehind(OutputFile::Handle& handle);
    bool HandOver(std::string& errorText);
    void Run();

    OutputFile::Handle& handle_;
    std::array<std::unique_ptr<char[]>, kBuffers> buffers_;
    std::size_t filling_ = 0;  // the caller's buffer, and how much of it holds bytes
    std::size_t filled_ = 0;
    std::size_t writing_ = 0;  // the writer's: the buffer it writes next

    std::mutex mutex_;
    std::condition_variable handed_;             // the writer waits for a buffer
    std::condition_variable freed_;              // the caller waits for room
    std::size_t queued_ = 0;                     // buffers handed over and not yet written
    std::array<std::size_t, kBuffers> sizes_{};  // of each buffer handed over
    bool writerWaiting_ = false;
    bool callerWaiting_ = false;
    bool ending_ = false;
    std::string error_;  // the first failure; nothing more is written after it
    std::thread thread_;
};

}  // namespace platform
