#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Files the engine writes, by UTF-8 path. Everything here refuses to overwrite: a download or a
// conversion can never take the name of a file that is already there, from this process or
// another one. Failures carry the system's own text for the user's status line.
namespace platform {

struct FileOutcome {
    bool ok = false;
    bool nameTaken = false;  // failed because something already holds that name
    std::string errorText;   // the system's text when !ok
    explicit operator bool() const { return ok; }
};

// Which file an open handle is on: no two files share one at the same time, whatever names
// they have or had.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a publish says when the name no longer holds the file that was made (someone who can
// write to the folder put something else there).
inline constexpr const char* kReplacedFileText =
    "The file was replaced by another one while the job ran";

class WriteBehind;

// A file written from start to end. Small pieces are gathered in a buffer, so that each is not a
// system call of its own; a large piece is written as it comes, without a copy. Once the file is
// long, its bytes are written by a thread of its own a few buffers behind (WriteBehind), so that
// a fast stream is received while the last bytes are being written.
class OutputFile final {
public:
    // Creates path for writing. Fails when anything at all holds the name, a dangling link
    // included, so two writers can never share one file.
    static std::unique_ptr<OutputFile> CreateExclusive(const std::string& path,
                                                       FileOutcome& outcome);
    // Creates path, or empties the file that is there (for callers that own path outright).
    static std::unique_ptr<OutputFile> CreateOrTruncate(const std::string& path,
                                                        FileOutcome& outcome);
    // Opens the regular file at path to write on after its last byte; Size() starts at its
    // length. Fails when nothing is there, or a link, anything but a plain file, or a file
    // with another name besides this one (whose bytes would change elsewhere too) is.
    static std::unique_ptr<OutputFile> OpenToContinue(const std::string& path,
                                                      FileOutcome& outcome);

    ~OutputFile();  // closes without looking at the outcome; call Close to know it
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once any write has failed; nothing more is written after that.
    bool Write(const char* data, std::size_t size);
    // Drops everything written so far; the next Write lands at the file's first byte.
    bool Restart();
    // True when every byte reached the file.
    bool Close();
    bool Failed() const { return !errorText_.empty(); }
    // Bytes handed to Write and taken (written, or in the buffer).
    std::uint64_t Size() const { return size_; }
    const std::string& ErrorText() const { return errorText_; }
    // The bytes the file holds on disk (those a full disk refused not counted); also after
    // Close, for as long as this object lives. Nothing when the system does not say.
    std::optional<std::uint64_t> SizeOnDisk() const;
    // The file this object opened, for PublishFile; it stays known, and names no other file,
    // after Close, for as long as this object lives.
    const FileIdentity& Identity() const { return identity_; }

    struct Handle;

private:
    explicit OutputFile(std::unique_ptr<Handle> handle);
    bool Flush();
    bool EndWriteBehind();

    std::unique_ptr<Handle> handle_;
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t size_ = 0;
    std::string errorText_;
    FileIdentity identity_;
    std::unique_ptr<Handle> keeper_;
    std::optional<std::uint64_t> closedSize_;
    std::unique_ptr<WriteBehind> behind_;  // ends before the handle it writes to
};

// A new, empty file that another program (the converter) writes while this process holds it,
// so that the program writes this very file whatever the folder's other writers do to its
// name: on POSIX the program is handed the open file as its descriptor 3 and writes to
// "/dev/fd/3"; on Windows the file is held so that nobody can rename or delete it, and the
// program opens it by its name.
class ChildOutputFile final {
public:
    // Fails when anything at all holds the name.
    static std::unique_ptr<ChildOutputFile> CreateExclusive(const std::string& path,
                                                            FileOutcome& outcome);
    ~ChildOutputFile();
    ChildOutputFile(const ChildOutputFile&) = delete;
    ChildOutputFile& operator=(const ChildOutputFile&) = delete;

    const std::string& Path() const { return path_; }
    // What the program is given to write to.
    std::string NameForChild() const;
    // The handle to pass to the program (ChildProcess::PassFile).
    std::intptr_t Native() const;
    // Names no other file for as long as this object lives, after LetGo too.
    const FileIdentity& Identity() const { return identity_; }
    // The program is done: the file is no longer held, so that it can be published.
    void LetGo();

private:
    ChildOutputFile() = default;
    std::string path_;
    std::unique_ptr<OutputFile::Handle> handle_;
    std::unique_ptr<OutputFile::Handle> keeper_;
    FileIdentity identity_;
};

// Gives the file at from the name to, unless something already holds to (nameTaken, nothing
// changes), and only when from still names the file made: a regular file with no other name.
// Anything else there (a link, a FIFO, another file) is never published: kReplacedFileText.
// The move acts on the opened file itself, so nothing can slip in between the look and the move.
FileOutcome PublishFile(const std::string& from, const FileIdentity& made, const std::string& to);

// True when path names the file made, as a regular file with no other name (looked at without
// following a link or waiting for a FIFO).
bool NamesTheFile(const std::string& path, const FileIdentity& made);

// The whole of a small regular file, read without following a link and without waiting for
// whatever else may hold the name (a FIFO, a device): nothing when anything but a regular file
// is there, or it holds more than limit bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

// Gives from the name to, atomically, unless something already holds to: then nothing changes
// and nameTaken is set.
FileOutcome RenameNoReplace(const std::string& from, const std::string& to);
FileOutcome RemoveFile(const std::string& path);
// RemoveFile for a forced exit: allocates nothing and locks nothing (async-signal-safe on
// POSIX); a path of more than 4095 bytes is left alone on Windows.
void RemoveFileNow(const char* path);
// True when anything holds the name, a dangling link included.
bool FileExists(const std::string& path);
// The size of the file at path; nothing when there is no file to measure.
std::optional<std::uint64_t> FileSize(const std::string& path);
// A file that may be started as a program: executable on POSIX, present on Windows.
bool IsRunnable(const std::string& path);
// Opens the regular file at path for reading, in binary; never through a link, and never
// waiting for what is no file (a FIFO): those fail.
std::FILE* OpenForReading(const std::string& path);

// Paths and folders. std::filesystem takes a narrow string in the system's code page, which
// on Windows is not UTF-8: every path goes through PathFromUtf8 instead.
std::filesystem::path PathFromUtf8(std::string_view path);
std::string PathToUtf8(const std::filesystem::path& path);
bool IsFolder(const std::string& path);
// Makes one folder; true when this call made it.
bool MakeFolder(const std::string& path);
// path made absolute against the current folder and normalised, with the platform's
// separators; path itself when that fails or path is empty.
std::string AbsolutePath(const std::string& path);

}  // namespace platform
