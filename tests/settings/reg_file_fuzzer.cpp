// Any bytes at all as a settings file: the reader must never crash, and whatever it accepts
// must come back identical after the store writes it out and reads it again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file =
        platform::RegFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file) return 0;
    const auto again = platform::RegFile::Parse(file->Serialize());
    bool same = again.has_value() && again->keys.size() == file->keys.size();
    for (std::size_t k = 0; same && k < file->keys.size(); ++k) {
        const auto& a = file->keys[k];
        const auto& b = again->keys[k];
        same = a.path == b.path && a.values.size() == b.values.size();
        for (std::size_t v = 0; same && v < a.values.size(); ++v)
            same = a.values[v].name == b.values[v].name && a.values[v].value == b.values[v].value;
    }
    if (!same) {
        std::fprintf(stderr, "a parsed file did not survive being written and read again\n");
        std::abort();
    }
    return 0;
}
