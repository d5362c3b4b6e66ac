#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The registry service: keys below a few predefined roots, each holding typed values.
// Windows: the Win32 registry. POSIX: one text file per root in regedit export format
// (see RegistryFileLocation); opening a key reads the file once, every change rewrites it
// atomically under an advisory lock, so several programs can share it.
// Key paths are backslash-separated and relative to the root ("Software\Brackenfold\Settings");
// names compare without regard to ASCII case. Text is UTF-8; value data is the raw bytes.
namespace platform {

// Numbered as the low bits of the Windows predefined key handles.
enum class RegistryRoot : std::uint32_t {
    ClassesRoot = 0,
    CurrentUser = 1,
    LocalMachine = 2,
    Users = 3,
    CurrentConfig = 5,
};

// Value types, numbered as the Windows registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

struct RegistryValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
    bool operator==(const RegistryValue&) const = default;
};

struct RegistryNamedValue {
    std::string name;  // empty: the key's default value
    RegistryValue value;
};

// What an opened key may be used for. The file store on POSIX grants every kind of access to
// whoever may read and write the file; on Windows the key's security decides.
enum class RegistryAccess { QueryValue, Read, Write, All };

// An open key. Movable, not copyable; closing happens on destruction.
class RegistryKey {
public:
    // Opens an existing key; nullopt when it (or the root's store) does not exist or refuses.
    // When the store itself cannot be read (not merely lacks the key), problem receives why, in
    // words for the user; it is left alone otherwise.
    static std::optional<RegistryKey> Open(RegistryRoot root, const std::string& path,
                                           RegistryAccess access, std::string* problem = nullptr);
    // Creates the key (and any missing parents) or opens it when it exists; all access.
    static std::optional<RegistryKey> Create(RegistryRoot root, const std::string& path);
    // Creates the key when it is missing and sets all these values, as one change: on POSIX
    // one replacement of the file under one lock, so readers and other writers see all of the
    // values or none, and a crash part-way leaves the file as it was. On Windows each value is
    // set in turn. Empty when stored, else why not, in words for the user.
    static std::string CreateAndSet(RegistryRoot root, const std::string& path,
                                    const std::vector<RegistryNamedValue>& values);

    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    ~RegistryKey();

    // The value's type and bytes; nullopt when it is missing or cannot be read.
    // An empty name is the key's default value. On POSIX the values are those read when the key
    // was opened, with this object's own changes: open the key again to see other writers'.
    std::optional<RegistryValue> Query(const std::string& name) const;
    // Creates or replaces the value. False when it could not be stored.
    bool Set(const std::string& name, const RegistryValue& value);

    struct Impl;

private:
    explicit RegistryKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// POSIX only: the file that holds a root. HKEY_CURRENT_USER lives in $MELODRIFT_REGISTRY, else
// ${XDG_CONFIG_HOME:-~/.config}/Brackenfold/user.reg; HKEY_LOCAL_MACHINE and HKEY_USERS in
// machine.reg and users.reg in the same folder. Empty for the roots that have no file here
// (HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG): opening them fails.
std::string RegistryFileLocation(RegistryRoot root);

}  // namespace platform
