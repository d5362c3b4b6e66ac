/*
 * Checks Utf8ToText on raw bytes. The output has no zero byte and does not change on a second
 * call. When no replacement sequence appears, it equals the input cut at its first zero byte, and
 * it never grows beyond three times that prefix.
 */
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = Utf8ToText(bytes);
    FuzzCheck(text.find('\0') == std::string::npos, "no zero byte in the text");
    FuzzCheck(Utf8ToText(text) == text, "decoding the text again changes nothing");
    // Well-formed input up to its first zero byte comes back as it was.
    const std::string_view prefix = bytes.substr(0, bytes.find('\0'));
    if (text.find("\xEF\xBF\xBD") == std::string::npos)
        FuzzCheck(text == prefix, "clean input kept");
    FuzzCheck(text.size() <= 3 * prefix.size(), "at most one U+FFFD per byte");
    return 0;
}
