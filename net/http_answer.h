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
// The media type of a Content-Type, lower case and without its parameters: "video/mp4".
std::string MediaType(std::string_view contentType);
