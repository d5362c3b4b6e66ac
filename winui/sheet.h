#pragma once

#include <cstdint>

// Tab indices of the main window's sheet.
inline constexpr int kTabMain = 0;
inline constexpr int kTabMulti = 1;
inline constexpr int kTabConverter = 2;

// The download tab (kTabMain or kTabMulti) made active last; the Converter tab returns to it.
// Window thread only.
extern std::int32_t g_nLastDownloadPage;
