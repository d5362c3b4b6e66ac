#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

// Reads and writes the values of one registry key. Holds no open key: every operation opens
// the key, does its work and closes it again, so a short-lived instance is all a caller needs.
// A batch (BeginBatch .. CommitBatch) is the exception, for reading or writing a whole record:
// the key is opened once, by SetKeyPath, and its writes are stored together at the end.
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

    // From here to CommitBatch: reads answer from the key as SetKeyPath opened it (the store is
    // read once, however many values are read); writes are only gathered, and SetKeyPath with
    // create only notes the key to create.
    void BeginBatch();
    // Creates the noted key and stores the gathered writes as one change of the store (on POSIX
    // one atomic replacement of the file: all of them or none), then ends the batch.
    // Empty when stored (or nothing to store), else why not, in words for the user.
    std::string CommitBatch();
    // Why the store itself could not be read when SetKeyPath last failed to open a key; empty
    // when it could (the key was merely missing) or the open succeeded.
    const std::string& StoreProblem() const { return m_storeProblem; }

    platform::RegistryRoot Root() const { return m_hRoot; }
    const std::string& KeyPath() const { return m_strKey; }

private:
    platform::RegistryRoot m_hRoot = platform::RegistryRoot::CurrentUser;
    std::string m_strKey;

    std::optional<platform::RegistryValue> QueryValue(const std::string& name) const;
    bool SetValue(const std::string& name, platform::RegistryValue value);

    bool m_batch = false;
    bool m_batchCreate = false;
    std::optional<platform::RegistryKey> m_batchKey;
    std::vector<platform::RegistryNamedValue> m_batchWrites;
    std::string m_storeProblem;
};
