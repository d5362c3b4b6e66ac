#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The native local video site that scripts/test-windows.sh starts on the build machine; Wine
// programs reach it over loopback.
inline std::string TestSite() {
    const char* site = std::getenv("MELODRIFT_TEST_SITE");
    return site ? site : "";
}

#define REQUIRE_TEST_SITE()                                \
    if (TestSite().empty())                                \
    GTEST_FAIL() << "MELODRIFT_TEST_SITE is not set: run " \
                    "scripts/test-windows.sh"
