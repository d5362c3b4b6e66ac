#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/demosite/body.h"

namespace demosite {

struct ReplyContext {
    const std::atomic<bool>& stopping;  // set while the server shuts down: stalls and pacing end
    int port = 0;                       // the server's port, to find a connection's socket
    std::string baseUrl;
    std::uint64_t requestNumber =
        1;  // 1 for the first request of this path and query, 2 for the next...
};

struct ReplyOptions {
    int status = 200;
    std::string contentType;
    bool lastModified = false;  // send Last-Modified unless the request says nolastmod=1
};

// The fixed modification time of everything the site serves, so that tests can compare it.
inline constexpr const char* kLastModified = "Sat, 01 Mar 2025 12:00:00 GMT";
// The modification time of a stream that changed (change_after=K).
inline constexpr const char* kChangedLastModified = "Sun, 02 Mar 2025 12:00:00 GMT";

// True when the query parameter is there and not "0".
bool FlagParam(const httplib::Request& request, const char* name);

// The query parameter as a whole decimal number; nullopt when it is missing or not one.
std::optional<std::uint64_t> NumberParam(const httplib::Request& request, const char* name);

// Sends the body, applying the fault parameters of the request (see demosite.h).
void Reply(const httplib::Request& request, httplib::Response& response, Body body,
           const ReplyOptions& options, const ReplyContext& context);

}  // namespace demosite
