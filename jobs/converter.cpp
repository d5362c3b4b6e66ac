#include "jobs/converter.h"

#include <memory>
#include <optional>
#include <string_view>

#include "app/trace.h"
#include "jobs/converted_audio_check.h"
#include "jobs/running_converters.h"
#include "jobs/video_length.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

// A status line, not a log: the first line is what the user gets to read.
constexpr std::size_t kProblemLimit = 300;

// The first line that holds anything, cut at a whole UTF-8 character.
std::string FirstLine(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = std::min(output.find_first_of("\r\n"), output.size());
        std::string_view line = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.size() > kProblemLimit) {
            std::size_t cut = kProblemLimit;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line = line.substr(0, cut);
        }
        return std::string(line);
    }
    return std::string();
}

std::string ConverterProblem(const platform::ChildProcess& converter, int exitStatus) {
    std::string problem = FirstLine(converter.Output());
    if (!problem.empty()) return problem;
    if (exitStatus == 0) return std::string();
    if (exitStatus < 0) return "The converter was ended by a signal.";
    return "The converter ended with status " + std::to_string(exitStatus) + ".";
}

}  // namespace

std::string ConverterProgram() {
    if (std::string chosen = platform::EnvironmentValue("MELODRIFT_FFMPEG"); !chosen.empty())
        return chosen;
    const std::string beside = platform::ProgramDirectory() + platform::kPathSeparator + "ffmpeg" +
                               platform::kPathSeparator + "ffmpeg" + platform::kProgramExtension;
#ifdef _WIN32
    // Windows has no converter of its own to fall back on, and a bare name would be looked for
    // in the current folder first: the one beside the program it is, and a missing one says so.
    return beside;
#else
    if (platform::IsRunnable(beside)) return beside;
    return "ffmpeg";
#endif
}

namespace {

// The arguments as a POSIX shell would take them back: each one that holds anything but
// letters, digits and "-_./:=+,%@" is put in single quotes.
std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        const bool plain =
            !argument.empty() && argument.find_first_not_of(
                                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS"
                                     "TUVWXYZ0123456789-_./:=+,%@") == std::string::npos;
        if (plain) {
            text += argument;
            continue;
        }
        text += '\'';
        for (const char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

}  // namespace

ConversionResult RunConverter(const ConversionRequest& request,
                              const std::function<void()>& onStarted) {
    const std::string program = ConverterProgram();
    // The converter runs in the save folder, so the files it is given must not depend on ours.
    const std::string videoPath = platform::AbsolutePath(request.videoPath);
    const std::string outputPath = platform::AbsolutePath(request.outputPath);
    ConversionResult result;
    std::unique_ptr<platform::ChildOutputFile> made;
    platform::ChildOutputFile* output = request.output;
    if (!output) {
        platform::FileOutcome outcome;
        made = platform::ChildOutputFile::CreateExclusive(outputPath, outcome);
        if (!made) {
            result.problem = "Cannot create " + outputPath + ": " + outcome.errorText;
            return result;
        }
        output = made.get();
    }
    // Only the file made goes: what someone put in its place is left as it is.
    const platform::FileIdentity identity = output->Identity();
    const auto removeOutput = [&] {
        made.reset();  // a held file cannot be removed on every system
        if (platform::NamesTheFile(outputPath, identity)) platform::RemoveFile(outputPath);
    };
    std::optional<double> soundSeconds;
    std::optional<VideoSoundProbe> probe;
    {
        RunningConverter running(outputPath);
        if (!running.MayStart()) {
            result.problem = "The program is ending.";
            removeOutput();
            return result;
        }
        platform::ChildProcess converter;
        // The converter overwrites (-y) only the file made for it, which it is handed itself.
        converter.PassFile(output->Native());
        const std::vector<std::string> arguments = ConverterArguments(
            program, videoPath, request.format, request.title, output->NameForChild());
        if (Tracing()) Trace("Converter: " + CommandLineText(arguments));
        if (!converter.Start(program, arguments, request.workingFolder, true)) {
            result.problem = "Cannot start the converter " + program + ": " + converter.ErrorText();
            removeOutput();
            return result;
        }
        running.Started(converter.Pid());
        // The converter goes first; the length is read while it works. Only a video whose
        // container does not state it needs the probe program, which then runs beside it.
        soundSeconds = StatedSoundSeconds(videoPath);
        if (!soundSeconds) probe.emplace(ProbeProgram(program), videoPath);
        if (onStarted) onStarted();
        converter.AwaitEnd();
        running.Ended();
        result.problem = ConverterProblem(converter, converter.Wait());
        // The converter names its output as it was given to it; the user knows it by its path.
        if (const std::string given = output->NameForChild(); given != outputPath) {
            for (std::size_t at = result.problem.find(given); at != std::string::npos;
                 at = result.problem.find(given, at + outputPath.size())) {
                result.problem.replace(at, given.size(), outputPath);
            }
        }
    }
    if (probe) {
        std::string probeError;
        soundSeconds = probe->Seconds(probeError);
        if (result.problem.empty()) result.problem = probeError;
    }
    // What is checked and then published must be the file the converter wrote.
    if (result.problem.empty() && !platform::NamesTheFile(outputPath, identity)) {
        result.problem = platform::kReplacedFileText;
    }
    if (result.problem.empty())
        result.problem = ConvertedAudioProblem(soundSeconds, outputPath, request.format.muxer);
    result.succeeded = result.problem.empty();
    if (!result.succeeded) removeOutput();
    return result;
}
