/*
 * Wraps one registry key. Outside a batch, each read or write opens the key itself and lets it go
 * again. Inside a batch, SetKeyPath may keep one opened key for reads, writes pile up in
 * m_batchWrites, and CommitBatch stores them in one CreateAndSet call and then resets the batch
 * state. Text values are turned from UTF-16LE bytes into UTF-8, and numbers are read from and
 * written as little-endian bytes.
 */
#include "app/reg_store.h"

#include "platform/utf16.h"

using platform::RegistryAccess;
using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;

CRegStore::~CRegStore() {
    m_strKey.clear();
    m_hRoot = RegistryRoot::CurrentUser;
}

bool CRegStore::SetRoot(RegistryRoot root) {
    if (root != RegistryRoot::CurrentUser && root != RegistryRoot::LocalMachine &&
        root != RegistryRoot::Users)
        return false;
    m_hRoot = root;
    // A kept batch key belongs to the old root, so it is dropped.
    m_batchKey.reset();
    return true;
}

bool CRegStore::SetKeyPath(const std::string& path, bool create) {
    // Cleared first, so StoreProblem only ever speaks of this call.
    m_storeProblem.clear();
    m_batchKey.reset();
    if (path.empty()) {
        m_strKey.clear();
        return true;
    }
    // Nothing is opened here, so m_batchKey stays empty, and reads in this batch fall back to
    // opening the key on each call.
    if (m_batch && create) {
        m_batchCreate = true;
        m_strKey = path;
        return true;
    }
    auto key = create ? RegistryKey::Create(m_hRoot, path)
                      : RegistryKey::Open(m_hRoot, path, RegistryAccess::All, &m_storeProblem);
    if (!key) return false;
    m_strKey = path;
    // Only a batch keeps the key, so that QueryValue can answer every later read from it.
    if (m_batch) m_batchKey = std::move(key);
    return true;
}

void CRegStore::BeginBatch() {
    m_batch = true;
    m_batchCreate = false;
    m_batchKey.reset();
    m_batchWrites.clear();
}

std::string CRegStore::CommitBatch() {
    std::string problem;
    // A batch that only read, and noted no create, stores nothing and returns an empty problem.
    if (m_batchCreate || !m_batchWrites.empty())
        problem = RegistryKey::CreateAndSet(m_hRoot, m_strKey, m_batchWrites);
    m_batch = false;
    m_batchCreate = false;
    m_batchKey.reset();
    m_batchWrites.clear();
    return problem;
}

std::optional<RegistryValue> CRegStore::QueryValue(const std::string& name) const {
    if (m_batchKey) return m_batchKey->Query(name);
    // A missing key gives nullopt, so the readers return their defaults.
    const auto key = RegistryKey::Open(m_hRoot, m_strKey, RegistryAccess::Read);
    if (!key) return std::nullopt;
    return key->Query(name);
}

bool CRegStore::SetValue(const std::string& name, RegistryValue value) {
    if (m_batch) {
        m_batchWrites.push_back({name, std::move(value)});
        return true;
    }
    // Opened with Write only, never created, so a write to a key that does not exist yet fails.
    auto key = RegistryKey::Open(m_hRoot, m_strKey, RegistryAccess::Write);
    return key && key->Set(name, value);
}

std::string CRegStore::ReadText(const std::string& name, const std::string& defaultText) const {
    const auto value = QueryValue(name);
    if (!value || (value->type != platform::kRegSz && value->type != platform::kRegExpandSz))
        return defaultText;
    // The data goes into a zeroed buffer one character longer than itself, so text without a
    // terminating NUL ends at the end of the data, and an odd last byte becomes a character of
    // its own (high byte zero).
    std::u16string text((value->data.size() + 1) / 2 + 1, u'\0');
    // For data 41 00 42 the buffer has (3+1)/2+1 = 3 characters: text[0] becomes 'A', text[1] gets
    // byte 0x42 as 'B', and text[2] stays zero.
    for (std::size_t i = 0; i < value->data.size(); ++i)
        text[i / 2] |= static_cast<char16_t>(value->data[i] << (8 * (i % 2)));
    // The buffer's last character is never written, so this find always finds a NUL.
    text.resize(text.find(u'\0'));
    return platform::Utf16ToUtf8(text);
}

// Data of 1 to 3 bytes is read zero-extended, little-endian (a REG_BINARY 2a 00 is 42, whatever
// the default). A value with no data at all holds no number, so the default stays.
std::int32_t CRegStore::ReadInt32(const std::string& name, std::int32_t defaultValue) const {
    const auto value = QueryValue(name);
    if (!value || value->data.empty() || value->data.size() > 4) return defaultValue;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < value->data.size(); ++i)
        number |= static_cast<std::uint32_t>(value->data[i]) << (8 * i);
    return static_cast<std::int32_t>(number);
}

void CRegStore::WriteText(const std::string& name, const std::string& text) {
    SetValue(name, RegistryValue{platform::kRegSz, platform::NulTerminatedUtf16Le(text)});
}

bool CRegStore::WriteInt32(const std::string& name, std::int32_t value) {
    // For -2, bits is 0xFFFFFFFE, which gives the bytes FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    return SetValue(
        name, RegistryValue{
                  platform::kRegBinary,
                  {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}});
}
