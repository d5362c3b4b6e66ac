/*
 * Feeds arbitrary page text to ExtractTitle. When a title is found, it must be clean and trimmed,
 * and MakeFileNameSafe must remove the nine reserved characters and any leading dot. When no title
 * is found, the passed-in string must stay as it was.
 */
#include <cstdint>
#include <string>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page =
        Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string title = "untouched";
    if (ExtractTitle(page, title)) {
        FuzzCheck(IsCleanText(title), "title is clean UTF-8");
        FuzzCheck(title.empty() || (title.front() != ' ' && title.back() != ' '), "title trimmed");
        std::string safe = title;
        MakeFileNameSafe(safe);
        FuzzCheck(IsCleanText(safe), "safe name is clean UTF-8");
        FuzzCheck(safe.find_first_of(":\"*?<>|/\\") == std::string::npos,
                  "safe name holds none of the nine");
        FuzzCheck(!safe.starts_with('.'), "safe name is not hidden");
    } else {
        FuzzCheck(title == "untouched", "title untouched when none is found");
    }
    return 0;
}
