/*
 * Backs RegistryKey with the Win32 registry. Roots and access levels map onto predefined HKEYs and
 * REGSAM masks, and paths and value names pass from UTF-8 to UTF-16 through Utf8ToWide. Each
 * opened key lives in an Impl that closes its handle when destroyed. Open and Create give an empty
 * optional when the system call fails, and Query and Set then read and write a value as its type
 * code and raw bytes. CreateAndSet chains Create and Set over a list of values and reports trouble
 * as text.
 */
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/utf16.h"

// The Win32 registry itself: keys are real handles, closed when the RegistryKey goes.
namespace platform {
namespace {

HKEY RootHandle(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot:
            return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser:
            return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users:
            return HKEY_USERS;
        case RegistryRoot::CurrentConfig:
            return HKEY_CURRENT_CONFIG;
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

REGSAM AccessMask(RegistryAccess access) {
    switch (access) {
        case RegistryAccess::QueryValue:
            return KEY_QUERY_VALUE;
        case RegistryAccess::Read:
            return KEY_READ;
        case RegistryAccess::Write:
            return KEY_WRITE;
        case RegistryAccess::All:
            return KEY_ALL_ACCESS;
    }
    // An unlisted access level falls back to read rights.
    return KEY_READ;
}

}  // namespace

struct RegistryKey::Impl {
    explicit Impl(HKEY opened) : key(opened) {}
    ~Impl() { ::RegCloseKey(key); }
    // Copying is deleted so that each HKEY is closed exactly once, by the one Impl holding it.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    HKEY key;
};

RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::Open(RegistryRoot root, const std::string& path,
                                             RegistryAccess access, std::string* /*problem*/) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(RootHandle(root), Utf8ToWide(path).c_str(), 0, AccessMask(access), &key) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return RegistryKey(std::make_unique<Impl>(key));
}

std::optional<RegistryKey> RegistryKey::Create(RegistryRoot root, const std::string& path) {
    HKEY key = nullptr;
    // Opens the key if it already exists and otherwise creates it, in both cases with full access
    // and as a non-volatile key.
    if (::RegCreateKeyExW(RootHandle(root), Utf8ToWide(path).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return RegistryKey(std::make_unique<Impl>(key));
}

std::optional<RegistryValue> RegistryKey::Query(const std::string& name) const {
    const std::wstring wideName = Utf8ToWide(name);
    // The value may grow between asking its size and reading it; ask again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // The first call passes no buffer, so size comes back as the number of bytes the value
        // holds.
        if (::RegQueryValueExW(impl_->key, wideName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // For an empty value data stays empty, and the read below is given a null buffer.
        std::vector<std::uint8_t> data(size);
        const LONG result = ::RegQueryValueExW(impl_->key, wideName.c_str(), nullptr, &type,
                                               data.empty() ? nullptr : data.data(), &size);
        // ERROR_MORE_DATA means the value grew after its size was read, so the loop asks again
        // with the new size. After eight such tries it gives up with nothing.
        if (result == ERROR_MORE_DATA) continue;
        if (result != ERROR_SUCCESS) return std::nullopt;
        // The second call leaves in size the bytes actually read, which may be fewer than were
        // allocated, so the vector is trimmed to them.
        data.resize(size);
        return RegistryValue{type, std::move(data)};
    }
    return std::nullopt;
}

bool RegistryKey::Set(const std::string& name, const RegistryValue& value) {
    return ::RegSetValueExW(impl_->key, Utf8ToWide(name).c_str(), 0, value.type,
                            value.data.empty() ? nullptr : value.data.data(),
                            static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

std::string RegistryKey::CreateAndSet(RegistryRoot root, const std::string& path,
                                      const std::vector<RegistryNamedValue>& values) {
    auto key = Create(root, path);
    // An empty string means every step succeeded, and any text names the first thing that failed.
    if (!key) return "cannot create the registry key " + path;
    // As elsewhere, a value that cannot be written does not stop the ones after it.
    std::string problem;
    for (const auto& [name, value] : values)
        if (!key->Set(name, value) && problem.empty())
            problem = "cannot write the registry value " + name;
    return problem;
}

// Returns an empty string for every root.
std::string RegistryFileLocation(RegistryRoot) {
    return {};
}

}  // namespace platform
