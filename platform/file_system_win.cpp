#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

namespace platform {

OutputFile::Handle::~Handle() {
    if (open) ::CloseHandle(reinterpret_cast<HANDLE>(native));
}

namespace {

std::string SystemText(DWORD code) {
    wchar_t text[512] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, text, static_cast<DWORD>(std::size(text)),
                                          nullptr);
    std::wstring_view view(text, length);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n')) view.remove_suffix(1);
    if (view.empty()) return "System error " + std::to_string(code);
    return WideToUtf8(view);
}

FileOutcome Failure(DWORD code) {
    FileOutcome outcome;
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
    // Others may read the file while it grows, and delete or rename it, as Explorer does.
    const DWORD disposition = mode == CreateMode::Exclusive ? CREATE_NEW
                              : mode == CreateMode::Truncate ? CREATE_ALWAYS
                                                             : OPEN_EXISTING;
    // A file that is continued is never reached through a link.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == CreateMode::Continue ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome = Failure(::GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (mode == CreateMode::Continue &&
        (!::GetFileInformationByHandle(file, &information) ||
         (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)) {
        ::CloseHandle(file);
        outcome = Failure(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    outcome = Success();
    return std::make_unique<OutputFile::Handle>(reinterpret_cast<std::intptr_t>(file));
}

bool WriteAll(OutputFile::Handle& handle, const char* data, std::size_t size, std::string& errorText) {
    while (size > 0) {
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
    if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle.native), LARGE_INTEGER{}, &end, FILE_END)) {
        errorText = SystemText(::GetLastError());
        return false;
    }
    size = static_cast<std::uint64_t>(end.QuadPart);
    return true;
}

bool EmptyFile(OutputFile::Handle& handle, std::string& errorText) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle.native);
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        errorText = SystemText(::GetLastError());
        return false;
    }
    return true;
}

bool CloseNow(OutputFile::Handle& handle, std::string& errorText) {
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
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenForReading(const std::string& path) {
    if (HoldsNul(path)) return nullptr;
    return ::_wfopen(Utf8ToWide(path).c_str(), L"rb");
}

}  // namespace platform
