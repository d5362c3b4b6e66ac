#include "platform/reg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/utf16.h"

namespace platform {
namespace {

constexpr std::string_view kHeaderUnicode = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderAnsi = "REGEDIT4";
// Where regedit breaks long hex lines: after the byte that reaches this column.
constexpr std::size_t kHexWrapColumn = 76;

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           RegistryNamesEqual(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// What is left after a value's data: nothing but blanks or a comment.
bool IsLineEnd(std::string_view rest) {
    rest = Trim(rest);
    return rest.empty() || rest.front() == ';';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits at text[pos]; advances pos.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, std::size_t& pos,
                                            std::size_t maxDigits) {
    std::uint32_t number = 0;
    std::size_t digits = 0;
    while (pos < text.size() && HexDigit(text[pos]) >= 0) {
        if (++digits > maxDigits) return std::nullopt;
        number = (number << 4) | static_cast<std::uint32_t>(HexDigit(text[pos++]));
    }
    if (digits == 0) return std::nullopt;
    return number;
}

// "xx,xx,..." with optional blanks and a trailing comma; may be empty.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    };
    skipBlanks();
    while (pos < text.size() && text[pos] != ';') {
        const auto byte = ParseHexNumber(text, pos, 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        skipBlanks();
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipBlanks();
        } else if (!IsLineEnd(text.substr(pos))) {
            return std::nullopt;
        }
    }
    return bytes;
}

// A quoted name or string at text[pos] (on its opening quote); advances past the closing one.
std::optional<std::string> ParseQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos == text.size()) return std::nullopt;
        switch (text[pos]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

// The text of a string-typed value, when its bytes are exactly what a quoted string holds.
std::optional<std::string> SzToQuotable(const std::vector<std::uint8_t>& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (wide.back() != 0) return std::nullopt;
    wide.pop_back();
    if (wide.find_first_of(u"\0\r\n", 0, 3) != std::u16string::npos) return std::nullopt;
    bool exact = false;
    std::string text = Utf16ToUtf8(wide, &exact);
    if (!exact) return std::nullopt;
    return text;
}

std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void AppendHexBytes(std::string& out, std::size_t column, const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
        column += 2;
        if (i + 1 == data.size()) break;
        out += ',';
        if (++column >= kHexWrapColumn) {
            out += "\\\r\n  ";
            column = 2;
        }
    }
}

void AppendValue(std::string& out, const RegFileValue& entry) {
    const std::size_t lineStart = out.size();
    out += entry.name.empty() ? std::string("@=") : '"' + Escape(entry.name) + "\"=";
    const RegistryValue& value = entry.value;
    if (value.type == kRegSz) {
        if (const auto text = SzToQuotable(value.data)) {
            out += '"' + Escape(*text) + '"';
            return;
        }
    }
    if (value.type == kRegDword && value.data.size() == 4) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x",
                      value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                          (static_cast<std::uint32_t>(value.data[3]) << 24));
        out += digits;
        return;
    }
    if (value.type == kRegBinary) {
        out += "hex:";
    } else {
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", value.type);
        out += type;
    }
    AppendHexBytes(out, out.size() - lineStart, value.data);
}

// Pieces in which the file's text is converted, so that no second copy of the whole file is
// made on the way.
constexpr std::size_t kDecodePiece = 64 * 1024;

// UTF-16LE bytes (an even number) as UTF-8, appended to text; false when one is no character.
bool AppendUtf16Le(std::string_view bytes, std::string& text) {
    std::u16string piece;
    for (std::size_t at = 0; at < bytes.size();) {
        piece.clear();
        for (; at < bytes.size() && piece.size() < kDecodePiece; at += 2)
            piece += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                           (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
        // A pair of surrogates is converted whole.
        if (at < bytes.size() && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) {
            piece.pop_back();
            at -= 2;
        }
        bool exact = false;
        text += Utf16ToUtf8(piece, &exact);
        if (!exact) return false;
    }
    return true;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = std::min(at + kDecodePiece, bytes.size());
        // A character is checked whole: a piece ends before a continuation byte.
        for (int back = 0; back < 3 && end < bytes.size() &&
                           (static_cast<std::uint8_t>(bytes[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        bool exact = false;
        Utf8ToUtf16(bytes.substr(at, end - at), &exact);
        if (!exact) return false;
        at = end;
    }
    return true;
}

// The file's text as UTF-8, or nullopt when its encoding is not one this store reads.
std::optional<std::string> DecodeText(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) return std::nullopt;
        text.reserve(bytes.size() / 2);
        if (!AppendUtf16Le(bytes, text)) return std::nullopt;
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        if (!IsUtf8(bytes)) return std::nullopt;
        text = bytes;
    }
    // Some writers pad the end with NULs; anywhere else a NUL means the file is damaged.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// The form in which two registry names that compare equal are the same string.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool IsValidKeyPath(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    return path.find("\\\\") == std::string_view::npos;
}

// A key as the file lists it: its values' changes in the order they come (a later line for
// the same name replaces the value where it stands, "=-" removes it), resolved once at the end.
struct ListedKey {
    std::string path;
    std::vector<std::pair<std::string, std::optional<RegistryValue>>> changes;
    bool removed = false;
};

// One pass over the lines; keys are found through an index by folded path, so each line costs
// the same however many keys came before it. With a path to keep, the keys neither at nor
// below it are checked as closely and then dropped, so reading one key of a large file costs
// little beyond its text.
class Parser {
public:
    Parser(std::string_view text, std::string_view keep) : text_(text), keep_(Folded(keep)) {}

    std::optional<RegFile> Run() {
        bool header = false;
        for (std::string_view raw; NextLine(raw);) {
            const std::string_view line = Trim(raw);
            if (line.empty() || line.front() == ';') continue;
            if (!header) {
                if (line == kHeaderUnicode) {
                    unicode_ = true;
                } else if (line != kHeaderAnsi) {
                    return std::nullopt;
                }
                header = true;
            } else if (line.front() == '[') {
                if (!KeyLine(line)) return std::nullopt;
            } else if (line.front() == '"' || line.front() == '@') {
                if (!ValueLine(line)) return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        return Resolved();
    }

private:
    // The next line without its end; false past the last one.
    bool NextLine(std::string_view& line) {
        if (next_ > text_.size()) return false;
        auto end = text_.find('\n', next_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(next_, end - next_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        next_ = end + 1;
        return true;
    }

    bool Kept(const std::string& folded) const {
        return keep_.empty() || folded == keep_ ||
               (folded.size() > keep_.size() && folded[keep_.size()] == '\\' &&
                folded.starts_with(keep_));
    }

    bool KeyLine(std::string_view line) {
        if (line.back() != ']') return false;
        std::string_view path = line.substr(1, line.size() - 2);
        if (path.starts_with('-')) {
            path.remove_prefix(1);
            if (!IsValidKeyPath(path)) return false;
            RemoveKeyAndBelow(Folded(path));
            current_ = nullptr;
            insideDeletedKey_ = true;
            return true;
        }
        if (!IsValidKeyPath(path)) return false;
        std::string folded = Folded(path);
        insideDeletedKey_ = false;
        if (!Kept(folded)) {
            current_ = &dropped_;
            return true;
        }
        const auto [entry, added] = index_by_path_.try_emplace(std::move(folded), keys_.size());
        if (added) keys_.push_back(ListedKey{std::string(path), {}, false});
        current_ = &keys_[entry->second];
        return true;
    }

    // Keys below a path sort right after it, so they are one range of the index.
    void RemoveKeyAndBelow(const std::string& folded) {
        if (const auto exact = index_by_path_.find(folded); exact != index_by_path_.end()) {
            keys_[exact->second].removed = true;
            index_by_path_.erase(exact);
        }
        const std::string below = folded + '\\';
        auto entry = index_by_path_.lower_bound(below);
        while (entry != index_by_path_.end() && entry->first.starts_with(below)) {
            keys_[entry->second].removed = true;
            entry = index_by_path_.erase(entry);
        }
    }

    std::optional<RegFile> Resolved() {
        RegFile file;
        std::unordered_map<std::string, std::size_t> slot_by_name;
        for (ListedKey& listed : keys_) {
            if (listed.removed) continue;
            std::vector<std::optional<RegFileValue>> slots;
            slot_by_name.clear();
            for (auto& [name, value] : listed.changes) {
                std::string folded = Folded(name);
                const auto found = slot_by_name.find(folded);
                if (!value) {
                    if (found == slot_by_name.end()) continue;
                    slots[found->second].reset();
                    slot_by_name.erase(found);
                } else if (found != slot_by_name.end()) {
                    slots[found->second]->value = std::move(*value);
                } else {
                    slot_by_name.emplace(std::move(folded), slots.size());
                    slots.push_back(RegFileValue{std::move(name), std::move(*value)});
                }
            }
            RegFileKey& key = file.keys.emplace_back(RegFileKey{std::move(listed.path), {}});
            for (auto& slot : slots)
                if (slot) key.values.push_back(std::move(*slot));
        }
        return file;
    }

    bool ValueLine(std::string_view line) {
        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto quoted = ParseQuoted(line, pos);
            if (!quoted) return false;
            name = std::move(*quoted);
        }
        std::string_view rest = Trim(line.substr(pos));
        if (!rest.starts_with('=')) return false;
        rest = Trim(rest.substr(1));
        if (!current_) return insideDeletedKey_;  // values of a removed key are skipped
        auto& key = *current_;
        if (current_ == &dropped_) dropped_.changes.clear();

        if (rest == "-") {
            key.changes.emplace_back(std::move(name), std::nullopt);
            return true;
        }
        if (rest.starts_with('"')) {
            std::size_t at = 0;
            const auto text = ParseQuoted(rest, at);
            if (!text || !IsLineEnd(rest.substr(at))) return false;
            key.changes.emplace_back(std::move(name),
                                     RegistryValue{kRegSz, NulTerminatedUtf16Le(*text)});
            return true;
        }
        const std::string data = JoinContinuations(rest);
        std::string_view form = data;
        if (StartsWithFolded(form, "dword:")) {
            std::size_t at = 6;
            const auto number = ParseHexNumber(form, at, 8);
            if (!number || !IsLineEnd(form.substr(at))) return false;
            key.changes.emplace_back(std::move(name),
                                     RegistryValue{kRegDword,
                                                   {static_cast<std::uint8_t>(*number),
                                                    static_cast<std::uint8_t>(*number >> 8),
                                                    static_cast<std::uint8_t>(*number >> 16),
                                                    static_cast<std::uint8_t>(*number >> 24)}});
            return true;
        }
        if (!StartsWithFolded(form, "hex")) return false;
        std::size_t at = 3;
        std::uint32_t type = kRegBinary;
        if (at < form.size() && form[at] == '(') {
            ++at;
            const auto number = ParseHexNumber(form, at, 8);
            if (!number || at >= form.size() || form[at] != ')') return false;
            type = *number;
            ++at;
        }
        if (at >= form.size() || form[at] != ':') return false;
        auto bytes = ParseHexBytes(form.substr(at + 1));
        if (!bytes) return false;
        if (!unicode_ && (type == kRegSz || type == kRegExpandSz || type == kRegMultiSz))
            bytes = WidenAnsi(*bytes);
        key.changes.emplace_back(std::move(name), RegistryValue{type, std::move(*bytes)});
        return true;
    }

    // A hex list continues on the next line while its line ends with a backslash.
    std::string JoinContinuations(std::string_view first) {
        std::string data(first);
        for (std::string_view line; !data.empty() && data.back() == '\\' && NextLine(line);) {
            data.pop_back();
            data += Trim(line);
        }
        return data;
    }

    // The older format stores text as 8-bit bytes; the registry holds UTF-16.
    static std::vector<std::uint8_t> WidenAnsi(const std::vector<std::uint8_t>& bytes) {
        const std::u16string wide = Utf8ToUtf16(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::vector<std::uint8_t> data;
        for (const char16_t unit : wide) {
            data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return data;
    }

    std::string_view text_;
    std::size_t next_ = 0;  // where the next line begins
    std::string keep_;      // folded; empty: every key is kept
    ListedKey dropped_;     // takes the values of a key that is not kept, one at a time
    bool unicode_ = false;
    std::vector<ListedKey> keys_;                       // in the order first listed
    std::map<std::string, std::size_t> index_by_path_;  // folded path -> keys_, live keys only
    ListedKey* current_ = nullptr;
    bool insideDeletedKey_ = false;
};

}  // namespace

bool RegistryNamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

const RegistryValue* RegFileKey::FindValue(std::string_view name) const {
    for (const auto& entry : values)
        if (RegistryNamesEqual(entry.name, name)) return &entry.value;
    return nullptr;
}

void RegFileKey::SetValue(std::string_view name, RegistryValue value) {
    for (auto& entry : values) {
        if (RegistryNamesEqual(entry.name, name)) {
            entry.value = std::move(value);
            return;
        }
    }
    values.push_back(RegFileValue{std::string(name), std::move(value)});
}

std::optional<RegFile> RegFile::Parse(std::string_view bytes) {
    const auto text = DecodeText(bytes);
    if (!text) return std::nullopt;
    return Parser(*text, {}).Run();
}

std::optional<RegFile> RegFile::ParseKey(std::string bytes, std::string_view path) {
    const auto text = DecodeText(bytes);
    std::string().swap(bytes);
    if (!text) return std::nullopt;
    return Parser(*text, path).Run();
}

std::string RegFile::Serialize() const {
    std::string text(kHeaderUnicode);
    text += "\r\n\r\n";
    for (const auto& key : keys) {
        text += '[' + key.path + "]\r\n";
        for (const auto& value : key.values) {
            AppendValue(text, value);
            text += "\r\n";
        }
        text += "\r\n";
    }
    const std::u16string wide = Utf8ToUtf16(text);
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + wide.size() * 2);
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

bool RegFile::HasKey(std::string_view path) const {
    return std::any_of(keys.begin(), keys.end(), [&](const RegFileKey& key) {
        return RegistryNamesEqual(key.path, path) ||
               (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
                StartsWithFolded(key.path, path));
    });
}

RegFileKey* RegFile::FindKey(std::string_view path) {
    for (auto& key : keys)
        if (RegistryNamesEqual(key.path, path)) return &key;
    return nullptr;
}

const RegFileKey* RegFile::FindKey(std::string_view path) const {
    return const_cast<RegFile*>(this)->FindKey(path);
}

RegFileKey& RegFile::AddKey(std::string_view path) {
    if (RegFileKey* key = FindKey(path)) return *key;
    keys.push_back(RegFileKey{std::string(path), {}});
    return keys.back();
}

}  // namespace platform
