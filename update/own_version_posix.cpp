#include "app/version.h"
#include "update/own_version.h"

// There is no version resource here; the build writes the version into app/version.h.
bool GetOwnFileVersion(std::uint32_t& ms, std::uint32_t& ls) {
    ms = (melodrift::kVersionMajor & 0xFFFFu) << 16 | (melodrift::kVersionMinor & 0xFFFFu);
    ls = (melodrift::kVersionPatch & 0xFFFFu) << 16 | (melodrift::kVersionTweak & 0xFFFFu);
    return true;
}
