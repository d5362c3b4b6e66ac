// Helper process for the concurrency test, writing the settings key of the registry file named
// by MELODRIFT_REGISTRY.
//   settings_writer values <prefix> <count>: <count> values named <prefix><n>, one save per value.
//   settings_writer records <tag> <count>: <count> saves of the record whose five fields all
//     derive from <tag> (SavedDir "/<tag>", the numbers <tag>).
// Exits with the number of writes that failed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/reg_store.h"
#include "app/settings.h"

int main(int argc, char** argv) {
    if (argc != 4) return 100;
    const std::string mode = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        if (mode == "records") {
            AppSettings record;
            const int tag = std::atoi(prefix.c_str());
            record.SetSavedDir("/" + prefix);
            record.HUE = record.Satu = record.DelVideoCheck = record.Type = tag;
            if (!SaveSettings(record).empty()) ++failures;
            continue;
        }
        CRegStore store;
        if (!store.SetKeyPath(kSettingsKeyPath, true) ||
            !store.WriteInt32(prefix + std::to_string(n), n))
            ++failures;
    }
    return failures;
}
