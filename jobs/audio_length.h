#pragma once

#include <optional>
#include <string>
#include <string_view>

// How long the sound in an audio file lasts, counted from what the file really holds: whole
// MP3 or ADTS frames, or the last whole Ogg page, never a length its header claims (an MP3
// whose final write failed still claims the length that was meant). muxer is the converter's
// name of the container: "mp3", "adts" or "ogg". Nothing when the file cannot be read or holds
// no whole frame.
std::optional<double> AudioFileSeconds(const std::string& path, std::string_view muxer);
