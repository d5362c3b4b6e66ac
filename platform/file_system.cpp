/*
 * Implements the platform-neutral half of the file layer over primitives that each platform's
 * source defines (OpenForWriting, FactsOf, KeepOpen, WriteAll, MoveOpenFile and others). An
 * OutputFile gathers small writes in one buffer, writes large ones straight through, and once the
 * file holds 1 MiB hands every write to a WriteBehind. Flush, Restart and Close end that writer
 * before they touch the handle, so bytes reach the file in order. Every opener records the
 * identity of the opened file, and PublishFile and NamesTheFile compare it with whatever a path
 * names by then, checking through an opened handle rather than the name.
 */
#include "platform/file_system.h"

#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/file_handle.h"
#include "platform/write_behind.h"

namespace platform {
namespace {

// Small pieces are gathered in a buffer of this size, made when the first one comes.
constexpr std::size_t kBufferSize = 64 * 1024;
// A piece of at least this size is written as it is: a copy would cost more than the system
// call it saves.
constexpr std::size_t kDirectWriteSize = 32 * 1024;
// A file is written behind (WriteBehind) once it holds this much: a short one never costs a
// thread or its buffers.
constexpr std::uint64_t kWriteBehindFrom = 1 << 20;

}  // namespace

// When FactsOf fails the identity stays all zero. keeper_ is a second descriptor on POSIX and null
// on Windows; it lets SizeOnDisk measure the file after Close has dropped handle_.
OutputFile::OutputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {
    OpenFileFacts facts;
    if (FactsOf(*handle_, facts)) identity_ = facts.identity;
    keeper_ = KeepOpen(*handle_);
}

OutputFile::~OutputFile() = default;

// The three openers differ only in CreateMode; on failure they return null with outcome as
// OpenForWriting set it.
std::unique_ptr<OutputFile> OutputFile::CreateExclusive(const std::string& path,
                                                        FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Exclusive, outcome);
    if (!handle) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

std::unique_ptr<OutputFile> OutputFile::CreateOrTruncate(const std::string& path,
                                                         FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Truncate, outcome);
    if (!handle) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(handle)));
}

std::unique_ptr<OutputFile> OutputFile::OpenToContinue(const std::string& path,
                                                       FileOutcome& outcome) {
    auto handle = OpenForWriting(path, CreateMode::Continue, outcome);
    if (!handle) return nullptr;
    // A second name (a hard link) may be anywhere: appending or emptying would change that
    // file too.
    OpenFileFacts facts;
    // The checks run on the opened handle, so the file checked is the file written. Assigning a
    // fresh FileOutcome clears ok and nameTaken.
    if (!FactsOf(*handle, facts) || !facts.regular || facts.links != 1) {
        outcome = FileOutcome{};
        outcome.errorText = "Not a plain file with a single name";
        return nullptr;
    }
    std::uint64_t size = 0;
    // Size() starts at the existing length, so the 1 MiB write-behind threshold counts the bytes
    // already in the file.
    if (!SeekToEnd(*handle, size, outcome.errorText)) {
        outcome.ok = false;
        return nullptr;
    }
    std::unique_ptr<OutputFile> file(new OutputFile(std::move(handle)));
    file->size_ = size;
    return file;
}

bool OutputFile::Restart() {
    // The write-behind thread ends before the truncate, so none of its bytes land after it.
    // Buffered bytes are dropped unwritten, and write-behind starts again only once size_ reaches
    // 1 MiB anew.
    if (Failed() || !handle_ || !EndWriteBehind()) return false;
    buffered_ = 0;
    size_ = 0;
    return EmptyFile(*handle_, errorText_);
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (Failed() || !handle_) return false;
    if (!behind_) {
        // Example: with 60000 bytes buffered, an 8000-byte piece gives 68000 > 65536, so the
        // buffer is flushed and the piece is buffered in the emptied buffer. A 40000-byte piece
        // also flushes, then is written directly.
        const bool writeNow = size >= kDirectWriteSize || buffered_ + size > kBufferSize;
        if (writeNow && !Flush()) return false;
        // Tried again at each write until a writer is free, as other files end.
        if (writeNow && size_ >= kWriteBehindFrom) behind_ = WriteBehind::Start(*handle_);
        if (behind_) {
            // Every later write goes to behind_, so the buffer is freed.
            buffer_.reset();
        } else if (size >= kDirectWriteSize) {
            if (!WriteAll(*handle_, data, size, errorText_)) return false;
        } else {
            // The bytes are left uninitialised; Flush reads only the first buffered_ of them.
            if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
            std::memcpy(buffer_.get() + buffered_, data, size);
            buffered_ += size;
        }
    }
    // This also carries the piece that triggered the start of write-behind.
    if (behind_ && !behind_->Write(data, size, errorText_)) return false;
    // size_ grows only when the piece was taken; a failed piece is not counted.
    size_ += size;
    return true;
}

// Waits until the bytes written behind are in the file, and ends the thread that wrote them.
bool OutputFile::EndWriteBehind() {
    if (!behind_) return true;
    // behind_ is reset whatever Finish returns, so a later Flush or Close does not wait on it
    // again.
    const bool written = behind_->Finish(errorText_);
    behind_.reset();
    return written;
}

bool OutputFile::Flush() {
    if (!EndWriteBehind()) return false;
    // buffered_ is cleared before the write, so bytes from a failed write are never written a
    // second time. count == 0 also covers a buffer_ that was never made.
    const std::size_t count = std::exchange(buffered_, 0);
    return count == 0 || WriteAll(*handle_, buffer_.get(), count, errorText_);
}

bool OutputFile::Close() {
    if (!handle_) return !Failed();
    // Flush's result is not needed here: its failure sets errorText_ through WriteAll. After any
    // failure nothing more is written.
    if (EndWriteBehind() && !Failed()) Flush();
    // The size is measured while the handle is still open; on Windows this is the only source for
    // SizeOnDisk afterwards.
    if (OpenFileFacts facts; FactsOf(*handle_, facts)) closedSize_ = facts.size;
    std::string closeError;
    // The first error wins: a close error is recorded only when nothing failed before it.
    if (!CloseNow(*handle_, closeError) && !Failed()) errorText_ = closeError;
    // With handle_ gone, a second Close just repeats the earlier result.
    handle_.reset();
    return !Failed();
}

std::optional<std::uint64_t> OutputFile::SizeOnDisk() const {
    // keeper_ is tried first because handle_ is null after Close.
    const Handle* open = keeper_ ? keeper_.get() : handle_.get();
    OpenFileFacts facts;
    if (open && FactsOf(*open, facts)) return facts.size;
    return closedSize_;  // where nothing keeps the file open (Windows), as Close measured it
}

std::unique_ptr<ChildOutputFile> ChildOutputFile::CreateExclusive(const std::string& path,
                                                                  FileOutcome& outcome) {
    // The file is made exclusively, like CreateExclusive, but with the access and sharing a child
    // writer needs.
    auto handle = OpenForWriting(path, CreateMode::ExclusiveForChild, outcome);
    if (!handle) return nullptr;
    std::unique_ptr<ChildOutputFile> file(new ChildOutputFile());
    OpenFileFacts facts;
    if (FactsOf(*handle, facts)) file->identity_ = facts.identity;
    file->path_ = path;
    // The duplicate outlives LetGo, so on POSIX the file stays open while this object lives.
    file->keeper_ = KeepOpen(*handle);
    file->handle_ = std::move(handle);
    return file;
}

ChildOutputFile::~ChildOutputFile() = default;

void ChildOutputFile::LetGo() {
    // Only handle_ closes; keeper_, where there is one, stays open.
    handle_.reset();
}

std::intptr_t ChildOutputFile::Native() const {
    // -1 after LetGo, or when nothing was opened.
    return handle_ ? handle_->native : -1;
}

namespace {

// path, opened when it names the file made and nothing else.
std::unique_ptr<OutputFile::Handle> OpenTheFile(const std::string& path, const FileIdentity& made,
                                                bool forPublish) {
    // The file is refused when the open fails, the system gives no facts, it is not regular, it
    // has a second name, or it is another file. The handle returned is the one that was checked,
    // so MoveOpenFile acts on that very file.
    if (HoldsNul(path)) return nullptr;
    FileOutcome outcome;
    auto handle = OpenToInspect(path, forPublish, outcome);
    OpenFileFacts facts;
    if (!handle || !FactsOf(*handle, facts) || !facts.regular || facts.links != 1 ||
        facts.identity != made) {
        return nullptr;
    }
    return handle;
}

}  // namespace

bool NamesTheFile(const std::string& path, const FileIdentity& made) {
    return OpenTheFile(path, made, false) != nullptr;
}

FileOutcome PublishFile(const std::string& from, const FileIdentity& made, const std::string& to) {
    FileOutcome outcome;
    if (HoldsNul(from) || HoldsNul(to)) {
        outcome.errorText = kNulInPathText;
        return outcome;
    }
    // With forPublish, Windows opens the file with delete access and lets others only read it
    // until the move.
    auto handle = OpenTheFile(from, made, true);
    if (!handle) {
        outcome.errorText = kReplacedFileText;
        return outcome;
    }
    return MoveOpenFile(*handle, made, from, to);
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
    if (HoldsNul(path)) return std::nullopt;
    FileOutcome outcome;
    auto handle = OpenToInspect(path, false, outcome);
    OpenFileFacts facts;
    // A file already larger than limit is refused before any read.
    if (!handle || !FactsOf(*handle, facts) || !facts.regular || facts.size > limit)
        return std::nullopt;
    // One byte more than allowed shows a file that grew since it was measured.
    std::string text(limit + 1, '\0');
    std::size_t held = 0;
    // got starts at 1 so the loop runs at least once. It stops at end of file (got 0) or when all
    // limit + 1 bytes are filled. Example: with limit 100 and a file grown to 150 bytes, 101 bytes
    // are held and the file is refused.
    for (std::size_t got = 1; got > 0 && held < text.size(); held += got) {
        if (!ReadSome(*handle, text.data() + held, text.size() - held, got)) return std::nullopt;
    }
    if (held > limit) return std::nullopt;
    text.resize(held);
    return text;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    if (HoldsNul(path)) return std::nullopt;
    std::error_code error;
    // The error_code overload reports failure instead of throwing; a missing file or a non-file
    // gives nothing.
    const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), error);
    if (error) return std::nullopt;
    return size;
}

std::filesystem::path PathFromUtf8(std::string_view path) {
    // The bytes are taken as char8_t unchecked; invalid UTF-8 is passed through as it is.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    // The empty path is refused before the system is asked.
    return !path.empty() && !HoldsNul(path) &&
           std::filesystem::is_directory(PathFromUtf8(path), error);
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    // create_directory returns false for a folder that already exists, so true means this call
    // made it.
    return !HoldsNul(path) && std::filesystem::create_directory(PathFromUtf8(path), error) &&
           !error;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || HoldsNul(path)) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), error);
    if (error) return path;
    // lexically_normal folds "a/./b/../c" to "a/c" without touching the disk; make_preferred turns
    // '/' into '\' on Windows.
    return PathToUtf8(absolute.lexically_normal().make_preferred());
}

}  // namespace platform
