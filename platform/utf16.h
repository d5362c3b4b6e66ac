#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 (the engine's text) to and from UTF-16 (what the registry stores). Conversions never
// fail: what cannot be converted becomes U+FFFD, and the functions report whether that happened.
namespace platform {

// Each malformed UTF-8 sequence (bad lead byte, truncated, overlong, surrogate, beyond U+10FFFF)
// becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text, bool* exact = nullptr);
// Each unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text, bool* exact = nullptr);

// The text in UTF-16LE followed by a NUL character: the data of a registry string.
std::vector<std::uint8_t> NulTerminatedUtf16Le(std::string_view text);

#ifdef _WIN32
// Windows' wchar_t is a UTF-16 unit: text as the system's W functions take and give it.
inline std::wstring Utf8ToWide(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}
inline std::string WideToUtf8(std::wstring_view text) {
    return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}
#endif

}  // namespace platform
