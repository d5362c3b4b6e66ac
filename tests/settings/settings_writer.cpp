// Helper process for the concurrency test: writes <count> values named <prefix><n> into the
// settings key of the registry file named by MELODRIFT_REGISTRY, one save per value.
// Exits with the number of writes that failed.
#include <cstdlib>
#include <string>

#include "app/reg_store.h"
#include "app/settings.h"

int main(int argc, char** argv) {
    if (argc != 3) return 100;
    const std::string prefix = argv[1];
    const int count = std::atoi(argv[2]);
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        CRegStore store;
        if (!store.SetKeyPath(kSettingsKeyPath, true) || !store.WriteInt32(prefix + std::to_string(n), n))
            ++failures;
    }
    return failures;
}
