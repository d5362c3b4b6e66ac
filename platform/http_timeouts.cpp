// The time limits every HTTP backend reads when it opens a request.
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

}  // namespace platform
