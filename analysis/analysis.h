#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/host.h"

class CWebGrab;

// Watch page and stream map -------------------------------------------------------------------

// Text up to the first zero byte, decoded as UTF-8; malformed sequences become U+FFFD.
std::string Utf8ToText(std::string_view bytes);
// Percent-decoding in one walk; the decoded bytes are read as UTF-8.
std::string UrlDecode(std::string_view text);

// Result of AnalyseVideoPage.
inline constexpr int kAnalyseNoStream = 0;
inline constexpr int kAnalyseNoTitle = 1;
inline constexpr int kAnalyseStreamAndTitle = 2;

// Finds the media stream of a watch page for the chosen quality. qualityIndex is in and out;
// the download kind is g_settings.Type. Runs on a job thread; window answers the questions.
int AnalyseVideoPage(std::string address, std::int32_t& qualityIndex, JobHost* window,
                     CWebGrab& grabber, std::string& mediaAddress, std::string& extension,
                     std::string& title, std::uint64_t& contentLength);

// Title and format choice ---------------------------------------------------------------------

bool ExtractAfterMarker(std::string_view text, std::string_view marker, std::string& result);
void DecodeHtmlEntities(std::string& text);
bool ExtractTitle(std::string_view pageText, std::string& title);
void MakeFileNameSafe(std::string& text);
void SelectStreamEntry(std::string& streamMap, std::size_t markerPosition);
// downloadKind: 1 video, anything else audio. True when an entry was chosen; then streamMap
// holds that entry and chosenIndex the ladder level that supplied it.
bool ChooseFormat(std::string& streamMap, std::int32_t downloadKind, std::int32_t qualityIndex,
                  JobHost* window, std::int32_t& chosenIndex);
