// What every HTTP backend shares: the time limits and the rule for which addresses it opens.
#include <mutex>

#include "platform/http.h"

namespace platform {
namespace {

std::mutex g_timeoutsLock;
HttpTimeouts g_timeouts;

}  // namespace

void SetHttpTimeouts(HttpTimeouts timeouts) {
    std::lock_guard lock(g_timeoutsLock);
    g_timeouts = timeouts;
}

HttpTimeouts GetHttpTimeouts() {
    std::lock_guard lock(g_timeoutsLock);
    return g_timeouts;
}

bool IsWebAddress(std::string_view address) {
    const auto startsWith = [address](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace platform
