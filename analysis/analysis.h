#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/file_name.h"
#include "app/host.h"

class CWebGrab;

// Video page analysis: from a watch page to the address, extension and length of one media
// stream, plus the video's title. All text is UTF-8; the stream map is handled as text from
// start to end, never parsed into records.

// Watch page and stream map -------------------------------------------------------------------

// Text up to the first zero byte, decoded as UTF-8; every malformed sequence (its maximal
// invalid subpart) becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf8ToText(std::string_view bytes);
// True when the page's first 1024 bytes name ISO-8859-1 or Windows-1252 in a charset= of a
// meta tag: its title is then written in that code page, not in UTF-8.
bool DeclaresLatinCharset(std::string_view pageBytes);
// Bytes up to the first zero byte, read as Windows-1252 (which browsers use for ISO-8859-1).
std::string Windows1252ToText(std::string_view bytes);
// Percent-decoding in one walk ("+" gives a blank; "%" needs two hex digits); the decoded bytes
// are read as UTF-8. A "%" that came out of an escape is not decoded again.
std::string UrlDecode(std::string_view text);

// Result of AnalyseVideoPage.
inline constexpr int kAnalyseNoStream = 0;
inline constexpr int kAnalyseNoTitle = 1;
inline constexpr int kAnalyseStreamAndTitle = 2;

// Finds the media stream of a watch page for the chosen quality. qualityIndex is in and out;
// the download kind is downloadKind, or g_settings.Type when that is -1. Runs on a job thread;
// window answers the questions. mediaAddress and extension are written only for results 1 and
// 2; title is meant for result 2. The page fetch and the header query each try a passing break
// again up to `retries` times, as a download does.
int AnalyseVideoPage(std::string address, std::int32_t& qualityIndex, JobHost* window,
                     CWebGrab& grabber, std::string& mediaAddress, std::string& extension,
                     std::string& title, std::uint64_t& contentLength,
                     std::int32_t downloadKind = -1, int retries = 0);

// The embed form of a video address ("http://HOST/v/ID") rewritten to the watch form
// ("http://HOST/watch?v=ID"); every other address is returned as given.
std::string RewriteEmbedAddress(std::string address, std::string_view videoSiteHost);

// Reads the Content-Type and Content-Length of a media address; false when that fails.
// contentType is empty and contentLength 0 when the reply lacks the header.
using MediaHeaderQuery = std::function<bool(
    const std::string& mediaAddress, std::uint64_t& contentLength, std::string& contentType)>;

// The analysis once the page is fetched: page bytes in, result out, the media headers read
// through queryHeaders. AnalyseVideoPage is this plus the address rewrite and the fetch.
// why, when given: for result 0, what the page lacked in plain words; empty when the header
// query failed (the query tells its own cause).
int AnalyseWatchPage(std::string_view pageBytes, std::int32_t downloadKind,
                     std::int32_t& qualityIndex, JobHost* window,
                     const MediaHeaderQuery& queryHeaders, std::string& mediaAddress,
                     std::string& extension, std::string& title, std::uint64_t& contentLength,
                     std::string* why = nullptr);

// A chosen map entry rewritten into its media address: decoded, the format code parameter
// dropped once, "sig=" renamed, the url= value moved to the front, "|" removed.
std::string MediaAddressFromEntry(std::string_view entry);

// True for an absolute http or https address (the scheme in any letter case): the only media
// addresses a watch page may have fetched.
bool IsWebAddress(std::string_view address);

// ".flv", ".mp4" or ".mkv" for the three known content types (any letter case); empty for any
// other content type.
std::string ExtensionForContentType(std::string_view contentType);

// True when the first bytes of a received stream begin the container that its extension names
// (".flv", ".mp4", ".mkv"). The extension comes from the server's Content-Type; an error page or
// an empty body served under a video type does not pass.
bool StartsAsStream(std::string_view firstBytes, std::string_view extension);

// Title and format choice ---------------------------------------------------------------------

// The text between the first occurrence of marker and the next one (or the end of text).
// False, and result untouched, when the marker does not occur.
bool ExtractAfterMarker(std::string_view text, std::string_view marker, std::string& result);
// Decodes exactly six entities, each pass once, in a fixed order.
void DecodeHtmlEntities(std::string& text);
// The title from the "title" meta tag, else from the title element, cut at a whole character
// to at most 1000 bytes. False when there is none.
bool ExtractTitle(std::string_view pageText, std::string& title);
// Cuts streamMap down to the comma-separated entry that holds markerPosition.
void SelectStreamEntry(std::string& streamMap, std::size_t markerPosition);
// downloadKind: 1 video, anything else audio. True when an entry was chosen; then streamMap
// holds that entry and chosenIndex the ladder level that supplied it, which has also been made
// the window's quality selection. Questions go to window->Ask; a null window answers No.
bool ChooseFormat(std::string& streamMap, std::int32_t downloadKind, std::int32_t qualityIndex,
                  JobHost* window, std::int32_t& chosenIndex);
