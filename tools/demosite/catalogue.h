#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/demosite/demosite.h"

namespace demosite {

std::vector<Video> BuiltInCatalogue();
// "numbered-N" for a whole number N: a video of its own title, for runs of many distinct titles.
std::optional<Video> NumberedVideo(const std::string& id);

}  // namespace demosite
