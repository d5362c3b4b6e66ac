#include "jobs/converted_audio_check.h"

#include <cmath>

#include "jobs/audio_length.h"
#include "platform/file_system.h"
#include "platform/number_text.h"
#include "platform/paths.h"

namespace {

// The video's length is what its container says, rounded to its frames, and the audio's holds
// its encoder's padding; they may differ by this much on top of a share of the length.
constexpr double kSlackSeconds = 0.5;
constexpr double kSlackShare = 0.03;

// A length as the probe writes it: "N/A" when it has none, else a decimal number with a point.
struct ProbedLength {
    bool stated = false;
    std::optional<double> seconds;  // nothing when stated but unreadable
};

ProbedLength ReadProbedLength(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text == "N/A") return {};
    std::optional<double> seconds = platform::ReadDecimal(text);
    if (seconds && *seconds < 0) seconds.reset();
    return {true, seconds};
}

std::string SecondsText(double seconds) {
    return platform::DecimalText(seconds, 1) + " s";
}

}  // namespace

std::string ProbeProgram(const std::string& converter) {
    if (std::string chosen = platform::EnvironmentValue("MELODRIFT_FFPROBE"); !chosen.empty())
        return chosen;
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

VideoSoundProbe::VideoSoundProbe(const std::string& probe, const std::string& videoPath)
    : m_probe(probe) {
    const std::vector<std::string> arguments{probe,
                                             "-v",
                                             "error",
                                             "-select_streams",
                                             "a:0",
                                             "-show_entries",
                                             "stream=duration",
                                             "-show_entries",
                                             "format=duration",
                                             "-of",
                                             "flat",
                                             videoPath};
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
    ProbedLength stream, container;
    std::string_view output = m_child.Output();
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\n'), output.size());
        std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);  // a probe on Windows ends its lines so
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        ProbedLength* length = key == "streams.stream.0.duration" ? &stream
                               : key == "format.duration"         ? &container
                                                                  : nullptr;
        if (!length) continue;
        *length = ReadProbedLength(line.substr(equals + 1));
        // A length that is there but cannot be read must not pass for no length: that would
        // let any audio through unchecked.
        if (length->stated && !length->seconds) {
            error = m_probe +
                    " gave a length that cannot be read: " + std::string(line.substr(equals + 1));
            return std::nullopt;
        }
    }
    if (status != 0 && !stream.stated && !container.stated) {
        error = m_probe + " ended with status " + std::to_string(status) + ".";
    }
    return stream.stated ? stream.seconds : container.seconds;
}

std::string ConvertedAudioProblem(std::optional<double> soundSeconds, const std::string& outputPath,
                                  std::string_view muxer) {
    if (platform::FileSize(outputPath).value_or(0) == 0) return "The converter wrote no audio.";
    const std::optional<double> audioSeconds = AudioFileSeconds(outputPath, muxer);
    if (!audioSeconds || *audioSeconds <= 0) return "The converter wrote no sound.";
    if (soundSeconds &&
        std::fabs(*audioSeconds - *soundSeconds) > kSlackSeconds + kSlackShare * *soundSeconds) {
        return "The audio lasts " + SecondsText(*audioSeconds) + "; the sound of the video lasts " +
               SecondsText(*soundSeconds) + ".";
    }
    return std::string();
}
