#pragma once

#include <strings.h>

#include <string>

#include "tools/demosite/demosite.h"

namespace testsupport {

// The value of a header the local site received, its name matched without regard to case;
// "(missing)" when the request did not carry it.
inline std::string RequestHeader(const demosite::RecordedRequest& request,
                                 const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return "(missing)";
}

}  // namespace testsupport
