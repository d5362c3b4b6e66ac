#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// A registry file in regedit's export format: the POSIX registry store keeps one per root.
// Reads what regedit writes ("Windows Registry Editor Version 5.00" in UTF-16LE with a byte
// order mark, CRLF lines) and the older "REGEDIT4" form in UTF-8; writes the former, which
// regedit imports. Key and value order are kept; comments are not.
namespace platform {

struct RegFileValue {
    std::string name;  // empty: the key's default value ("@")
    RegistryValue value;
};

struct RegFileKey {
    std::string path;  // full path as written, root name first: "HKEY_CURRENT_USER\Software"
    std::vector<RegFileValue> values;

    const RegistryValue* FindValue(std::string_view name) const;
    // Replaces the value of that name where it stands, or appends it.
    void SetValue(std::string_view name, RegistryValue value);
};

class RegFile {
public:
    // nullopt when the bytes are not a registry file that can be understood in full: a store
    // never rewrites a file of which it would drop a part. An empty file holds no key.
    static std::optional<RegFile> Parse(std::string_view bytes);
    // The same, keeping only the key of that path and the keys below it: the rest of the file
    // is checked as closely, then dropped. The bytes are let go once they are text, so reading
    // one key of a large file costs little more than its text.
    static std::optional<RegFile> ParseKey(std::string bytes, std::string_view path);
    std::string Serialize() const;

    // A key exists when it is listed or when a listed key lies below it.
    bool HasKey(std::string_view path) const;
    RegFileKey* FindKey(std::string_view path);
    const RegFileKey* FindKey(std::string_view path) const;
    // The listed key of that path; a new one at the end when it is not listed.
    RegFileKey& AddKey(std::string_view path);

    std::vector<RegFileKey> keys;
};

// Registry names (keys, values) compare without regard to ASCII case.
bool RegistryNamesEqual(std::string_view a, std::string_view b);

}  // namespace platform
