#include "jobs/converted_audio_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "jobs/audio_length.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace {

// The video's length is what its container says, rounded to its frames, and the audio's holds
// its encoder's padding; they may differ by this much on top of a share of the length.
constexpr double kSlackSeconds = 0.5;
constexpr double kSlackShare = 0.03;

std::optional<double> Seconds(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace

std::string ProbeProgram(const std::string& converter) {
    if (std::string chosen = platform::EnvironmentValue("MELODRIFT_FFPROBE"); !chosen.empty()) return chosen;
#ifdef _WIN32
    // As with the converter: the one beside it, never a bare name looked up from the current
    // folder.
    const std::size_t slash = converter.find_last_of("\\/");
    return converter.substr(0, slash == std::string::npos ? 0 : slash + 1) + "ffprobe.exe";
#else
    const std::size_t slash = converter.rfind('/');
    if (slash != std::string::npos) {
        const std::string beside = converter.substr(0, slash + 1) + "ffprobe";
        if (platform::IsRunnable(beside)) return beside;
    }
    return "ffprobe";
#endif
}

VideoSoundProbe::VideoSoundProbe(const std::string& probe, const std::string& videoPath) : m_probe(probe) {
    const std::vector<std::string> arguments{probe,          "-v",       "error", "-select_streams", "a:0",
                                             "-show_entries", "stream=duration",  "-show_entries",
                                             "format=duration", "-of",   "flat",  videoPath};
    if (!m_child.Start(probe, arguments, std::string(), true)) {
        m_startError = "Cannot start " + probe + ": " + m_child.ErrorText();
    }
}

std::optional<double> VideoSoundProbe::Seconds(std::string& error) {
    if (!m_startError.empty()) {
        error = m_startError;
        return std::nullopt;
    }
    const int status = m_child.Wait();
    std::optional<double> stream, container;
    std::string_view output = m_child.Output();
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\n'), output.size());
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (line.substr(0, equals) == "streams.stream.0.duration") stream = ::Seconds(line.substr(equals + 1));
        if (line.substr(0, equals) == "format.duration") container = ::Seconds(line.substr(equals + 1));
    }
    if (status != 0 && !stream && !container) error = m_probe + " ended with status " + std::to_string(status) + ".";
    return stream ? stream : container;
}

std::string ConvertedAudioProblem(std::optional<double> soundSeconds, const std::string& outputPath,
                                  std::string_view muxer) {
    if (platform::FileSize(outputPath).value_or(0) == 0) return "The converter wrote no audio.";
    const std::optional<double> audioSeconds = AudioFileSeconds(outputPath, muxer);
    if (!audioSeconds || *audioSeconds <= 0) return "The converter wrote no sound.";
    if (soundSeconds && std::fabs(*audioSeconds - *soundSeconds) > kSlackSeconds + kSlackShare * *soundSeconds) {
        return "The audio lasts " + SecondsText(*audioSeconds) + "; the sound of the video lasts " +
               SecondsText(*soundSeconds) + ".";
    }
    return std::string();
}
