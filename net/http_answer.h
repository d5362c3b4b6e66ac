#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the grabber reads a server's answer to a request for a stream.

// What the status line says when a server answers with an error instead of the stream.
std::string HttpStatusText(std::uint32_t status);
bool IsSuccess(std::uint32_t status);
// A Content-Length value; nullopt for anything but a whole decimal number.
std::optional<std::uint64_t> ParseLength(const std::string& text);
// True when a Content-Encoding header names a coding other than identity: the body's bytes are
// then not the resource's own, and its Content-Length and ranges count the coded bytes.
bool IsCompressed(const std::optional<std::string>& contentEncoding);
// A Content-Encoding's coding, lower case and without blanks around it: "gzip".
std::string ContentCoding(std::string_view contentEncoding);
// The ETag when it is a strong one ("abc" with its quotes); empty for a weak one (W/"abc"), which
// cannot vouch that bytes of one answer continue those of another, and for none.
std::string StrongEntityTag(const std::optional<std::string>& etag);
// The media type of a Content-Type, lower case and without its parameters: "video/mp4".
std::string MediaType(std::string_view contentType);
