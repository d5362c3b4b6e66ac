/*
 * Labels for the audio and video quality lists, seven each, so a job's format indexes either list.
 */
#pragma once

#include <array>
#include <string_view>

// The seven entries of the quality list for each download kind; a job's format is the index.
inline constexpr std::array<std::string_view, 7> kAudioQualities = {
    "22KHz MP3 (64kbps - if available)",         "44KHz MP3 (128kbps - if available)",
    "44KHz AAC (96kbps - if available)",         "44KHz Vorbis/ogg (128kbps - if available)",
    "44KHz AAC (128kbps - if available)",        "44KHz AAC (192kbps - if available)",
    "44KHz Vorbis/ogg (192kpbs - if available)",
};
// Index 6, "Best Available", is the video default below.
inline constexpr std::array<std::string_view, 7> kVideoQualities = {
    "240p (400*240,22KHz - if available)",
    "360p (640*360,44KHz - if available)",
    "480p HQ (854*480,44KHz - if available)",
    "720p HD (1280*720,44KHz - if available)",
    "1080p Full HD (1920*1080,44KHz - if available)",
    "3072p Super HD (4906*3072,44KHz - if available)",
    "Best Available",
};
// OutputFormatFor(1) re-encodes this entry to MP3 with libmp3lame at 128k.
inline constexpr int kDefaultAudioQuality = 1;
inline constexpr int kDefaultVideoQuality = 6;
