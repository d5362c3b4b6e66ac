#include "net/web_grab.h"

// Allocated once and never freed: detached job threads may still use their grabber while the
// program exits, so the pool must not be destroyed under them.
std::array<CWebGrab, kWebGrabPoolSize>& g_webGrabPool = *new std::array<CWebGrab, kWebGrabPoolSize>;
