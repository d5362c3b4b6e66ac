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

// ExclusiveForChild: created like Exclusive, for a child program to write while this process
// holds it (ChildOutputFile).
enum class CreateMode { Exclusive, Truncate, Continue, ExclusiveForChild };

// What the system says of an open file.
struct OpenFileFacts {
    bool regular = false;     // a plain file: no folder, link, FIFO, device or reparse point
    std::uint64_t links = 0;  // the names it has
    std::uint64_t size = 0;
    FileIdentity identity;
};
// False when the system says nothing.
bool FactsOf(const OutputFile::Handle& handle, OpenFileFacts& facts);
// A second handle on the file, so that its identity names no other file once the first is
// closed: POSIX gives a deleted file's number to the next new one. Windows numbers files with
// a sequence that is not reused soon, and a second handle would keep the first one's sharing:
// nothing there.
std::unique_ptr<OutputFile::Handle> KeepOpen(const OutputFile::Handle& handle);

std::unique_ptr<OutputFile::Handle> OpenForWriting(const std::string& path, CreateMode mode,
                                                   FileOutcome& outcome);
// Writes all of data. False and errorText on failure.
bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size,
              std::string& errorText);
// The file's length, the next write going after its last byte. False and errorText on failure.
bool SeekToEnd(OutputFile::Handle& handle, std::uint64_t& size, std::string& errorText);
// Empties the file, the next write going to its first byte. False and errorText on failure.
bool EmptyFile(OutputFile::Handle& handle, std::string& errorText);
// Closes now. False and errorText when the system reports that bytes were lost.
bool CloseNow(OutputFile::Handle& handle, std::string& errorText);

// Opens whatever holds the name, to read it (forPublish: also to move it), never through a
// link and never waiting for a writer (a FIFO opens at once, for FactsOf to refuse).
std::unique_ptr<OutputFile::Handle> OpenToInspect(const std::string& path, bool forPublish,
                                                  FileOutcome& outcome);
// Reads up to size bytes; got is 0 at the end. False on failure.
bool ReadSome(OutputFile::Handle& handle, char* data, std::size_t size, std::size_t& got);
// Gives the file open in handle (made, found at from) the name to, replacing nothing; from
// goes when it still names that file.
FileOutcome MoveOpenFile(OutputFile::Handle& handle, const FileIdentity& made,
                         const std::string& from, const std::string& to);

// A path with a NUL in it would be cut short by the system; it is refused instead.
inline bool HoldsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}
inline constexpr const char* kNulInPathText = "The file name holds a NUL character";

}  // namespace platform
