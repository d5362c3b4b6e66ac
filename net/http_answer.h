#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How the grabber reads a server's answer to a request for a stream.

// What the status line says when a server answers with an error instead of the stream.
std::string HttpStatusText(std::uint32_t status);
bool IsSuccess(std::uint32_t status);
// A Content-Length value; nullopt for anything but a whole decimal number.
std::optional<std::uint64_t> ParseLength(const std::string& text);
