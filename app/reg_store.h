#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

// Reads and writes the values of one registry key. Holds no open key: every operation opens
// the key, does its work and closes it again, so a short-lived instance is all a caller needs.
class CRegStore final {
public:
    CRegStore() = default;
    ~CRegStore();
    CRegStore(const CRegStore&) = delete;
    CRegStore& operator=(const CRegStore&) = delete;

    // Accepts HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS; any other root is refused
    // and the previous one stays.
    bool SetRoot(platform::RegistryRoot root);
    // An empty path clears the stored one. Otherwise the key is opened (or, with create,
    // created or opened); only on success is the path stored.
    bool SetKeyPath(const std::string& path, bool create);

    // A REG_SZ or REG_EXPAND_SZ value (the latter as stored, variables not expanded), up to its
    // first NUL; the default for anything else.
    std::string ReadText(const std::string& name, const std::string& defaultText) const;
    // Up to 4 bytes of a value of any type, little-endian; see the definition for short data.
    std::int32_t ReadInt32(const std::string& name, std::int32_t defaultValue) const;
    // A REG_SZ value: the text and its terminating NUL, in UTF-16LE.
    void WriteText(const std::string& name, const std::string& text);
    // A REG_BINARY value of exactly 4 bytes, little-endian.
    bool WriteInt32(const std::string& name, std::int32_t value);

    platform::RegistryRoot Root() const { return m_hRoot; }
    const std::string& KeyPath() const { return m_strKey; }

private:
    platform::RegistryRoot m_hRoot = platform::RegistryRoot::CurrentUser;
    std::string m_strKey;
};
