#include "app/web_addresses.h"

#include <cstdlib>

namespace {

struct Entry {
    const char* variable;
    const char* fallback;
};

constexpr Entry kEntries[] = {
#define X(id, variable, fallback) {variable, fallback},
#include "res/web_addresses.def"
#undef X
};

}  // namespace

std::string GetWebAddress(WebAddress which) {
    const Entry& entry = kEntries[static_cast<int>(which)];
    const char* value = std::getenv(entry.variable);
    return (value && *value) ? value : entry.fallback;
}
