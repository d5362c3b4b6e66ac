/*
 * Gives each test a fresh demo server, started in SetUp and stopped in TearDown. SampleBytes reads
 * a format code's sample file from DEMOSITE_MEDIA_DIR so tests can compare served bytes with it.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/demosite/demosite.h"

namespace demosite_test {

class SiteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Start(0)); }
    void TearDown() override { site.Stop(); }

    std::string Url(const std::string& target) const { return site.BaseUrl() + target; }

    demosite::Server site;
};

inline std::string SampleBytes(int formatCode) {
    std::ifstream file(std::string(DEMOSITE_MEDIA_DIR) + "/" + demosite::SampleFileName(formatCode),
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace demosite_test
