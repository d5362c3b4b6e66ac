#pragma once

#include <string>

#include "tools/demosite/demosite.h"

namespace demosite {

// Percent-encodes every byte but the unreserved ones (letters, digits, - . _ ~).
std::string PercentEncode(const std::string& text);

std::string MediaAddress(const std::string& baseUrl, const Video& video, int formatCode);

// The watch page of a video, with its stream map(s) pointing at baseUrl.
std::string RenderWatchPage(const Video& video, const std::string& baseUrl);

}  // namespace demosite
