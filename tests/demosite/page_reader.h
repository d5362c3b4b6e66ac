#pragma once

#include <string>

namespace demosite_test {

// Reads a watch page the way the downloader does: finds the map (JSON form first), takes the
// entry of one format code and rewrites it into a media address. Empty when there is none.
std::string MediaAddressFromPage(const std::string& page, int formatCode);

}  // namespace demosite_test
