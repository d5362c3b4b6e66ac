#pragma once

#include <vector>

#include "tools/demosite/demosite.h"

namespace demosite {

std::vector<Video> BuiltInCatalogue();

}  // namespace demosite
