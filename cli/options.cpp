#include "cli/options.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "app/settings.h"
#include "jobs/download_job.h"
#include "jobs/quality_lists.h"

namespace {

struct OptionSpec {
    char shortName;  // 0: long form only
    const char* longName;
    bool takesValue;
};

constexpr OptionSpec kOptions[] = {
    {'a', "audio", false},  {'v', "video", false},      {'q', "quality", true},
    {'o', "save-to", true}, {'k', "keep-video", false}, {0, "no-keep-video", false},
    {'y', "yes", false},    {'n', "no", false},         {'h', "help", false},
    {0, "version", false},  {0, "check-update", false}, {'R', "retries", true},
};

const OptionSpec* FindShort(char name) {
    for (const OptionSpec& option : kOptions) {
        if (option.shortName == name) return &option;
    }
    return nullptr;
}

const OptionSpec* FindLong(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.longName) return &option;
    }
    return nullptr;
}

// The whole of value as a decimal number from lowest to highest.
std::optional<int> NumberFrom(const std::string& value, int lowest, int highest) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, failure] = std::from_chars(value.data(), end, number);
    if (value.empty() || failure != std::errc() || stop != end || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

// Applies one option; false with a reason when it cannot be taken.
bool Apply(const OptionSpec& option, const std::string& value, CliOptions& options,
           std::string& error) {
    const std::string_view name = option.longName;
    auto setOnce = [&](std::optional<int>& field, int wanted, const char* conflict) {
        if (field && *field != wanted) {
            error = conflict;
            return false;
        }
        field = wanted;
        return true;
    };
    if (name == "audio") return setOnce(options.type, 0, "--audio and --video cannot be combined");
    if (name == "video") return setOnce(options.type, 1, "--audio and --video cannot be combined");
    if (name == "keep-video")
        return setOnce(options.keepVideo, 1, "--keep-video and --no-keep-video cannot be combined");
    if (name == "no-keep-video")
        return setOnce(options.keepVideo, 0, "--keep-video and --no-keep-video cannot be combined");
    if (name == "yes" || name == "no") {
        const CliOptions::Answer wanted =
            name == "yes" ? CliOptions::Answer::Yes : CliOptions::Answer::No;
        if (options.answer != CliOptions::Answer::Ask && options.answer != wanted) {
            error = "--yes and --no cannot be combined";
            return false;
        }
        options.answer = wanted;
        return true;
    }
    if (name == "quality") {
        const auto quality = NumberFrom(value, 0, 6);
        if (!quality) {
            error = "the quality must be a number from 0 to 6, not '" + value + "'";
            return false;
        }
        options.quality = *quality;
        return true;
    }
    if (name == "retries") {
        const auto retries = NumberFrom(value, 0, kMostRetries);
        if (!retries) {
            error = "the number of retries must be a number from 0 to " +
                    std::to_string(kMostRetries) + ", not '" + value + "'";
            return false;
        }
        options.retries = *retries;
        return true;
    }
    if (name == "save-to") {
        if (value.empty()) {
            error = "the save folder must not be empty";
            return false;
        }
        options.saveTo = value;
        return true;
    }
    if (name == "help") options.help = true;
    if (name == "version") options.version = true;
    if (name == "check-update") options.checkUpdate = true;
    return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;
    std::string& error = parsed.error;
    bool onlyUrls = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyUrls || argument.size() < 2 || argument[0] != '-') {
            options.urls.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyUrls = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* option = FindLong(name);
            if (!option) {
                error = "unknown option '--" + name + "'";
                return parsed;
            }
            std::string value;
            if (option->takesValue) {
                if (equals != std::string::npos) {
                    value = argument.substr(equals + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    error = "option '--" + name + "' needs a value";
                    return parsed;
                }
            } else if (equals != std::string::npos) {
                error = "option '--" + name + "' takes no value";
                return parsed;
            }
            if (!Apply(*option, value, options, error)) return parsed;
            continue;
        }
        // A bundle of short options; one that takes a value takes the rest of the bundle or the
        // next argument.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const OptionSpec* option = FindShort(argument[at]);
            if (!option) {
                error = std::string("unknown option '-") + argument[at] + "'";
                return parsed;
            }
            std::string value;
            if (option->takesValue) {
                if (at + 1 < argument.size()) {
                    value = argument.substr(at + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    error = std::string("option '-") + option->shortName + "' needs a value";
                    return parsed;
                }
                at = argument.size();
            }
            if (!Apply(*option, value, options, error)) return parsed;
        }
    }

    if (!options.help && !options.version && !options.checkUpdate && options.urls.empty()) {
        error = "no video address given";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

std::string HelpText() {
    std::ostringstream text;
    text
        << "Usage: melodrift-cli [options] URL...\n"
           "Downloads the media stream of each video page (up to "
        << kMaxJobs
        << " at once) and, for music,\n"
           "has ffmpeg extract its sound. Defaults come from the saved settings, which are never "
           "changed.\n"
           "\n"
           "  -a, --audio            music: download, then extract the sound\n"
           "  -v, --video            keep the video as downloaded\n"
           "  -q, --quality N        quality index 0..6 of the kind's list (default: "
        << kDefaultAudioQuality << " for audio, " << kDefaultVideoQuality
        << " for video)\n"
           "  -o, --save-to DIR      save folder\n"
           "  -R, --retries N        try a download that breaks for a passing cause (connection "
           "lost,\n"
           "                         server busy) again up to N times, 0.."
        << kMostRetries << " (default: " << kDefaultRetries
        << ")\n"
           "  -k, --keep-video       keep the video after extracting the sound\n"
           "      --no-keep-video    delete it\n"
           "  -y, --yes              answer Yes to \"This format is not available. ...\" "
           "questions\n"
           "  -n, --no               answer No to them (the answer when no terminal can be asked)\n"
           "      --check-update     ask the update service whether a newer version exists\n"
           "  -h, --help             this text\n"
           "      --version          the program's version\n"
           "\n"
           "Quality N    audio (-a)                                  video (-v)\n";
    for (std::size_t i = 0; i < kAudioQualities.size(); ++i) {
        std::string audio(kAudioQualities[i]);
        audio.resize(std::max<std::size_t>(audio.size(), 44), ' ');
        text << "  " << i << "          " << audio << kVideoQualities[i] << '\n';
    }
    text << "\n"
            "Exit status: 0 when every job completed, 1 when any job failed or was stopped, 2 on a "
            "usage\n"
#ifdef _WIN32
            "error, 130 after Ctrl-C or Ctrl-Break (a second one ends the run at once) or when the "
            "console\n"
            "window closes (which ends running conversions at once; the videos are kept). Stopped\n"
            "downloads keep what arrived for a later run of the link.\n"
            "Settings: the registry, HKEY_CURRENT_USER\\"
         << kSettingsKeyPath
         << ".\n"
            "Environment: MELODRIFT_VIDEO_SITE_HOST (video site), MELODRIFT_FFMPEG (the converter\n"
            "program; default <program dir>\\ffmpeg\\ffmpeg.exe, which must be there).\n";
#else
            "error, 130 after Ctrl-C (a second Ctrl-C ends the run at once), 143 after SIGTERM and "
            "129 after\n"
            "SIGHUP (these end running conversions at once; the videos are kept). Stopped "
            "downloads keep\n"
            "what arrived for a later run of the link.\n"
            "Environment: MELODRIFT_REGISTRY (settings file), MELODRIFT_VIDEO_SITE_HOST (video "
            "site),\n"
            "MELODRIFT_FFMPEG (the converter program; default <program dir>/ffmpeg/ffmpeg, else "
            "ffmpeg).\n";
#endif
    return text.str();
}
