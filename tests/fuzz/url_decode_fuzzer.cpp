/*
 * Checks that UrlDecode turns any text cleaned by Utf8ToText into clean UTF-8 without zero bytes.
 * Text with neither % nor + must come back unchanged.
 */
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string decoded = UrlDecode(text);
    FuzzCheck(IsCleanText(decoded), "decoded text is clean UTF-8");
    // Without "%" and "+" there is nothing to decode.
    if (text.find_first_of("%+") == std::string::npos)
        FuzzCheck(decoded == text, "plain text kept");
    return 0;
}
