#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

// The program that measures media: $MELODRIFT_FFPROBE when set; else the ffprobe beside the
// converter when the converter is named by a path and one is there; else "ffprobe" from PATH.
// Windows: ffprobe.exe beside the converter, there or not.
std::string ProbeProgram(const std::string& converter);

// Measures how long a video's sound lasts, as its container states it, with the probe program
// running beside whatever the caller does meanwhile (the conversion).
class VideoSoundProbe final {
public:
    VideoSoundProbe(const std::string& probe, const std::string& videoPath);
    VideoSoundProbe(const VideoSoundProbe&) = delete;
    VideoSoundProbe& operator=(const VideoSoundProbe&) = delete;

    // Waits for the probe. The first audio stream's length, or the file's when the stream names
    // none; nothing when the video names no length (a recording of a live stream). error: why
    // the probe gave no answer at all, or that it gave a length that cannot be read.
    std::optional<double> Seconds(std::string& error);

private:
    platform::ChildProcess m_child;
    std::string m_probe;
    std::string m_startError;
};

// Why the converter's output cannot stand for the sound of the video: it is missing or empty,
// holds no whole frame, or lasts longer or shorter than the sound by more than the containers'
// rounding. Empty when the output is sound.
std::string ConvertedAudioProblem(std::optional<double> soundSeconds, const std::string& outputPath,
                                  std::string_view muxer);
