// Figures in fixed forms, read and written the same under every locale the window may run in.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "jobs/transfer_figures.h"

namespace {

// The C locale writes a decimal point, while the other four write a decimal comma, so a reader or
// writer that follows the process locale would fail in each of them.
const char* const kLocales[] = {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8"};

TEST(NumberText, ReadsAndWritesWithAPointInEveryLocale) {
    struct Reading {
        const char* text;
        std::optional<double> value;
    };
    // Only a plain point form with an optional minus and exponent reads; a comma, spaces, a plus,
    // a suffix, inf, nan or an overflowing 1e999 give nothing.
    const std::vector<Reading> readings = {
        {"10.005000", 10.005},
        {"3", 3.0},
        {"0.5", 0.5},
        {"2.5e1", 25.0},
        {"-1.5", -1.5},
        {"10,005000", std::nullopt},
        {"", std::nullopt},
        {" 1.5", std::nullopt},
        {"1.5 ", std::nullopt},
        {"+1.5", std::nullopt},
        {"1.5s", std::nullopt},
        {"N/A", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
    };
    struct Writing {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding as expected here: 0.96 becomes "1.0", and the halfway 2.25 becomes "2.2", not
    // "2.3".
    const std::vector<Writing> writings = {
        {10.005, 1, "10.0"},        {2.25, 1, "2.2"}, {0.96, 1, "1.0"},
        {1536.0 / 1024, 2, "1.50"}, {3, 0, "3"},
    };
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(std::setlocale(LC_ALL, locale))
            << "locale " << locale << " missing: run scripts/setup.sh";
        for (const Reading& reading : readings) {
            EXPECT_EQ(platform::ReadDecimal(reading.text), reading.value) << reading.text;
        }
        for (const Writing& writing : writings) {
            EXPECT_EQ(platform::DecimalText(writing.value, writing.decimals), writing.text)
                << writing.value;
        }
        // Sizes and speeds step by 1024, so 1536 bytes is 1.5 KB.
        EXPECT_EQ(SizeText(1536), "1.5 KB");
        EXPECT_EQ(SpeedText(1.5 * 1024 * 1024), "1.5 MB/s");
        // Set back so that the tests after this loop run under C.
        std::setlocale(LC_ALL, "C");
    }
}

}  // namespace
