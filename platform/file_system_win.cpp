/*
 * Windows definitions of the handle primitives behind OutputFile and of the path functions, over
 * CreateFileW and related calls with every path converted from UTF-8 to UTF-16. A Handle keeps its
 * HANDLE in the integer native, and its destructor closes it unless open was cleared first, by
 * CloseNow or by OpenForReading handing the handle to a C runtime descriptor. KeepOpen gives
 * nothing here, so after Close the size comes from what Close measured. Share modes keep other
 * processes from writing, renaming or deleting a file while it is held. Publishing renames the
 * inspected handle itself.
 */
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

namespace platform {

OutputFile::Handle::~Handle() {
    if (open) ::CloseHandle(reinterpret_cast<HANDLE>(native));
}

namespace {

std::string SystemText(DWORD code) {
    // FormatMessageW fills at most 512 wide characters; the trailing CR/LF it appends is trimmed.
    // When it fails, length is 0 and the numeric fallback is used.
    wchar_t text[512] = {};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, text, static_cast<DWORD>(std::size(text)), nullptr);
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n')) view.remove_suffix(1);
    if (view.empty()) return "System error " + std::to_string(code);
    return WideToUtf8(view);
}

FileOutcome Failure(DWORD code) {
    FileOutcome outcome;
    // Both codes count as a taken name.
    outcome.nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    outcome.errorText = SystemText(code);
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

}  // namespace

std::unique_ptr<OutputFile::Handle> OpenForWriting(const std::string& path, CreateMode mode,
                                                   FileOutcome& outcome) {
    if (HoldsNul(path)) {
        outcome = NulInPath();
        return nullptr;
    }
    const bool forChild = mode == CreateMode::ExclusiveForChild;
    // Exclusive and child files map to CREATE_NEW (fails when the name is taken), Truncate to
    // CREATE_ALWAYS, and Continue to OPEN_EXISTING.
    const DWORD disposition = mode == CreateMode::Exclusive || forChild ? CREATE_NEW
                              : mode == CreateMode::Truncate            ? CREATE_ALWAYS
                                                                        : OPEN_EXISTING;
    // A file that is continued is never reached through a link.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (mode == CreateMode::Continue ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Others may read the file while it grows, and delete or rename it, as Explorer does. A file
    // held for a child is held without leave to delete: nobody can rename or delete it or put
    // another in its place, so the child that opens the name opens this file.
    const DWORD access = forChild ? GENERIC_READ : GENERIC_WRITE;
    // The child's file is shared for read and write, so the child can open it for writing while
    // this process holds it, but not for delete, so nobody can rename or remove it. Normal files
    // share read and delete but not write, so no second writer can open them.
    const DWORD share =
        forChild ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : (FILE_SHARE_READ | FILE_SHARE_DELETE);
    const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), access, share, nullptr, disposition,
                                      flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome = Failure(::GetLastError());
        return nullptr;
    }
    outcome = Success();
    // The HANDLE is carried in the integer native; every other function here casts it back.
    return std::make_unique<OutputFile::Handle>(reinterpret_cast<std::intptr_t>(file));
}

bool FactsOf(const OutputFile::Handle& handle, OpenFileFacts& facts) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle.native);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return false;
    // Only a disk file counts as regular: pipes and character devices give another file type, and
    // links and folders are excluded by their attributes.
    facts.regular = ::GetFileType(file) == FILE_TYPE_DISK &&
                    (information.dwFileAttributes &
                     (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    facts.links = information.nNumberOfLinks;
    // The 32-bit halves are combined into one 64-bit size; identity pairs the volume serial with
    // the 64-bit file index.
    facts.size =
        static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    facts.identity = {
        information.dwVolumeSerialNumber,
        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
    return true;
}

// Nothing is duplicated, so SizeOnDisk falls back to closedSize_ and ChildOutputFile holds only
// handle_.
std::unique_ptr<OutputFile::Handle> KeepOpen(const OutputFile::Handle&) {
    return nullptr;
}

std::unique_ptr<OutputFile::Handle> OpenToInspect(const std::string& path, bool forPublish,
                                                  FileOutcome& outcome) {
    if (HoldsNul(path)) {
        outcome = NulInPath();
        return nullptr;
    }
    // A reparse point (a link) is opened as itself, for FactsOf to refuse. A file about to be
    // moved is shared with readers alone meanwhile: nobody renames, replaces or writes it.
    const DWORD access = forPublish ? (DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE) : GENERIC_READ;
    const DWORD share =
        forPublish ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const HANDLE file =
        ::CreateFileW(Utf8ToWide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome = Failure(::GetLastError());
        return nullptr;
    }
    outcome = Success();
    return std::make_unique<OutputFile::Handle>(reinterpret_cast<std::intptr_t>(file));
}

bool ReadSome(OutputFile::Handle& handle, char* data, std::size_t size, std::size_t& got) {
    DWORD read = 0;
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB; the caller's loop gathers
    // the rest.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    const bool ok =
        ::ReadFile(reinterpret_cast<HANDLE>(handle.native), data, piece, &read, nullptr);
    // A failed read reports 0 bytes.
    got = ok ? read : 0;
    return ok;
}

FileOutcome MoveOpenFile(OutputFile::Handle& handle, const FileIdentity& /*made*/,
                         const std::string& /*from*/, const std::string& to) {
    // The open file itself is renamed: nothing can take its place between the look and the
    // move. The new name goes as a full path in the system's own form.
    wchar_t full[32768];
    // The returned length is the needed size when the buffer is too small, so length >= 32768
    // counts as failure.
    const DWORD length = ::GetFullPathNameW(Utf8ToWide(to).c_str(),
                                            static_cast<DWORD>(std::size(full)), full, nullptr);
    if (length == 0 || length >= std::size(full)) return Failure(::GetLastError());
    std::wstring target(full, length);
    if (target.starts_with(L"\\\\?\\")) {
        target.replace(0, 4, L"\\??\\");
    } else if (target.starts_with(L"\\\\")) {
        target.replace(0, 2, L"\\??\\UNC\\");
    } else {
        target.insert(0, L"\\??\\");
    }
    const std::size_t bytes = target.size() * sizeof(wchar_t);
    // FileName is a trailing array, so the buffer holds the struct followed by the name's bytes.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // With ReplaceIfExists FALSE the rename fails rather than take a name that is already held.
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, target.data(), bytes);
    // The handle comes from OpenToInspect with forPublish, shared only with readers, so the file
    // checked is the file renamed; made and from are therefore not needed here.
    if (!::SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle.native), FileRenameInfo,
                                      rename, static_cast<DWORD>(buffer.size()))) {
        return Failure(::GetLastError());
    }
    return Success();
}

std::string ChildOutputFile::NameForChild() const {
    // An absolute name lets the child open the file whatever folder it runs in.
    return AbsolutePath(path_);
}

bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size,
              std::string& errorText) {
    while (size > 0) {
        // WriteFile also takes a DWORD count; the loop advances by what was actually written.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(handle.native), data, piece, &written, nullptr)) {
            errorText = SystemText(::GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool SeekToEnd(OutputFile::Handle& handle, std::uint64_t& size, std::string& errorText) {
    LARGE_INTEGER end{};
    // A zero distance from the end leaves the pointer at the end, and its new position is the
    // file's length.
    if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle.native), LARGE_INTEGER{}, &end,
                            FILE_END)) {
        errorText = SystemText(::GetLastError());
        return false;
    }
    size = static_cast<std::uint64_t>(end.QuadPart);
    return true;
}

bool EmptyFile(OutputFile::Handle& handle, std::string& errorText) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle.native);
    // The pointer must be at 0 before SetEndOfFile, which cuts the file at the pointer.
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        errorText = SystemText(::GetLastError());
        return false;
    }
    return true;
}

bool CloseNow(OutputFile::Handle& handle, std::string& errorText) {
    // open is cleared before CloseHandle, so the destructor never closes the handle a second time,
    // even when CloseHandle fails.
    handle.open = false;
    if (!::CloseHandle(reinterpret_cast<HANDLE>(handle.native))) {
        errorText = SystemText(::GetLastError());
        return false;
    }
    return true;
}

FileOutcome RenameNoReplace(const std::string& from, const std::string& to) {
    if (HoldsNul(from) || HoldsNul(to)) return NulInPath();
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target name is taken.
    if (!::MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return Failure(::GetLastError());
    return Success();
}

FileOutcome RemoveFile(const std::string& path) {
    if (HoldsNul(path)) return NulInPath();
    if (!::DeleteFileW(Utf8ToWide(path).c_str())) return Failure(::GetLastError());
    return Success();
}

void RemoveFileNow(const char* path) {
    // A fixed stack buffer avoids any allocation. The -1 length includes the terminator, and a
    // conversion that does not fit returns 0, so the file is left.
    wchar_t wide[4096];
    if (::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(std::size(wide))) > 0) {
        ::DeleteFileW(wide);
    }
}

bool FileExists(const std::string& path) {
    if (HoldsNul(path)) return false;
    return ::GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRunnable(const std::string& path) {
    if (HoldsNul(path)) return false;
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    // Any existing name that is not a folder counts; nothing else about the file is checked.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenForReading(const std::string& path) {
    FileOutcome outcome;
    // Without forPublish the file is opened for reading with full sharing; a link is opened as
    // itself, and FactsOf then refuses it.
    auto handle = OpenToInspect(path, false, outcome);
    OpenFileFacts facts;
    if (!handle || !FactsOf(*handle, facts) || !facts.regular) return nullptr;
    // _open_osfhandle takes ownership of the HANDLE, so closing the descriptor also closes the
    // handle.
    const int descriptor = ::_open_osfhandle(handle->native, _O_RDONLY | _O_BINARY);
    if (descriptor < 0) return nullptr;
    handle->open = false;  // the descriptor owns it now
    std::FILE* file = ::_fdopen(descriptor, "rb");
    // _close also releases the handle, which the Handle no longer closes.
    if (!file) ::_close(descriptor);
    return file;
}

}  // namespace platform
