#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

// What OutputFile needs of each system: an open file it alone writes. Used by file_system*.cpp.
namespace platform {

// The system's file (a descriptor, or a HANDLE); closed when it goes, whatever the outcome.
struct OutputFile::Handle {
    explicit Handle(std::intptr_t opened) : native(opened) {}
    ~Handle();  // per system
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    std::intptr_t native;
    bool open = true;
};

enum class CreateMode { Exclusive, Truncate, Continue };

std::unique_ptr<OutputFile::Handle> OpenForWriting(const std::string& path, CreateMode mode,
                                                   FileOutcome& outcome);
// Writes all of data. False and errorText on failure.
bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size, std::string& errorText);
// The file's length, the next write going after its last byte. False and errorText on failure.
bool SeekToEnd(OutputFile::Handle& handle, std::uint64_t& size, std::string& errorText);
// Empties the file, the next write going to its first byte. False and errorText on failure.
bool EmptyFile(OutputFile::Handle& handle, std::string& errorText);
// Closes now. False and errorText when the system reports that bytes were lost.
bool CloseNow(OutputFile::Handle& handle, std::string& errorText);

// A path with a NUL in it would be cut short by the system; it is refused instead.
inline bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }
inline constexpr const char* kNulInPathText = "The file name holds a NUL character";

}  // namespace platform
