#pragma once

#include <optional>
#include <string>

// How long a video's sound lasts as its container states it, read from the file itself: the
// first sound track's header in MP4 (and 3GP), the "onMetaData" duration in FLV, the segment's
// duration in Matroska and WebM. Nothing when the file is none of these, is damaged, or states
// no length; the caller then asks the probe program, which measures what is not stated.
std::optional<double> StatedSoundSeconds(const std::string& videoPath);
