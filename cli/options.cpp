/*
 * Parses melodrift-cli's arguments into CliOptions and builds its help text. ParseCommandLine
 * walks the arguments once. Words that are not options, and all words after a bare --, become
 * links. Long options and bundled short options are looked up in kOptions; a value comes from
 * after '=', from the rest of a short bundle or from the next argument, and Apply sets the
 * matching field. Choices remembers which option set each exclusive field, so a conflicting later
 * option is refused. The first error stops the parse and leaves ok false with its reason in error.
 * ParseRate and LinksOfList read a --limit-rate value and the text of an -i list.
 */
#include "cli/options.h"

#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "cli/exit_status.h"
#include "jobs/download_job.h"
#include "jobs/quality_lists.h"

namespace {

// The letters are those curl, wget and aria2c give the same meanings; the choices of this
// program alone have long names only, so that no letter means here what it means elsewhere.
struct OptionSpec {
    char shortName;  // 0: long form only
    const char* longName;
    // A value is taken from after '=', from the rest of a short bundle, or from the next argument.
    bool takesValue;
};

// Apply picks the branch by longName and returns true for a name it has no branch for. An entry
// added here without a branch there is therefore accepted and does nothing.
constexpr OptionSpec kOptions[] = {
    {0, "audio", false},
    {0, "video", false},
    {0, "quality", true},
    {'d', "dir", true},
    {'P', "directory-prefix", true},
    {'o', "output", true},
    {'i', "input-file", true},
    {0, "keep-video", false},
    {0, "no-keep-video", false},
    {0, "retry", true},
    {0, "limit-rate", true},
    {'y', "yes", false},
    {0, "no", false},
    {'q', "quiet", false},
    {'v', "verbose", false},
    {'h', "help", false},
    {'V', "version", false},
    {0, "check-update", false},
};

// Linear search for the letter. nullptr when no entry has it, which ParseCommandLine reports as an
// unknown option.
const OptionSpec* FindShort(char name) {
    for (const OptionSpec& option : kOptions) {
        if (option.shortName == name) return &option;
    }
    return nullptr;
}

// Exact match on the text before any '=', so a shortened name such as --verb is unknown.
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
    // Refuses an empty value, trailing text, a number too large for int, and anything out of
    // range. For quality: '7' fails the highest of 6, '3x' leaves stop short of end, '-1' parses
    // but fails the lowest of 0, and '+2' fails at once because from_chars reads no plus sign.
    if (value.empty() || failure != std::errc() || stop != end || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

// Of two options that exclude each other, whichever comes second is an error.
class Choices {
public:
    explicit Choices(std::string& error) : m_error(error) {}

    template <typename Value>
    bool Set(Value& field, Value wanted, const char* option) {
        // The key is the field's address, so one map serves fields of every type, and try_emplace
        // keeps the first option's name. Repeating the same option is allowed and the later value
        // wins (--audio --audio). A different option on the same field fails: --audio --video
        // gives '--audio and --video cannot be combined'.
        const auto [taken, fresh] = m_setBy.try_emplace(&field, option);
        if (!fresh && taken->second != option) {
            m_error = "--" + taken->second + " and --" + option + " cannot be combined";
            return false;
        }
        field = wanted;
        return true;
    }

private:
    std::string& m_error;
    std::map<const void*, std::string> m_setBy;  // a field, and the option that set it
};

// Only an empty value is refused. -d, -P and -o do not go through Choices, so the last one given
// wins.
bool SetFolder(std::string& field, const std::string& value, const char* what, std::string& error) {
    if (value.empty()) {
        error = std::string("the ") + what + " must not be empty";
        return false;
    }
    field = value;
    return true;
}

// Applies one option; false with a reason when it cannot be taken.
bool Apply(const OptionSpec& option, const std::string& value, CliOptions& options,
           Choices& choices, std::string& error) {
    using Answer = CliOptions::Answer;
    using Talk = CliOptions::Talk;
    // The branch is chosen by the long name, so a short letter and its long form act the same.
    // kind is 0 for audio and 1 for video.
    const std::string_view name = option.longName;
    if (name == "audio") return choices.Set(options.kind, 0, "audio");
    if (name == "video") return choices.Set(options.kind, 1, "video");
    if (name == "keep-video") return choices.Set(options.keepVideo, true, "keep-video");
    if (name == "no-keep-video") return choices.Set(options.keepVideo, false, "no-keep-video");
    if (name == "yes") return choices.Set(options.answer, Answer::Yes, "yes");
    if (name == "no") return choices.Set(options.answer, Answer::No, "no");
    if (name == "quiet") return choices.Set(options.talk, Talk::Quiet, "quiet");
    if (name == "verbose") return choices.Set(options.talk, Talk::Verbose, "verbose");
    // Quality, retry and limit-rate are plain settings: a later one overrides an earlier one
    // without an error.
    if (name == "quality") {
        const auto quality = NumberFrom(value, 0, 6);
        if (!quality) {
            error = "the quality must be a number from 0 to 6, not '" + value + "'";
            return false;
        }
        options.quality = *quality;
        return true;
    }
    if (name == "retry") {
        const auto retries = NumberFrom(value, 0, kMostRetries);
        if (!retries) {
            error = "the number of retries must be a number from 0 to " +
                    std::to_string(kMostRetries) + ", not '" + value + "'";
            return false;
        }
        options.retries = *retries;
        return true;
    }
    // ParseRate gives bytes per second, e.g. '500K' gives 512000.
    if (name == "limit-rate") {
        const auto rate = ParseRate(value);
        if (!rate) {
            error =
                "the rate must be a number of bytes per second greater than 0, with K, M or "
                "G after it if you like (500K, 2M), not '" +
                value + "'";
            return false;
        }
        options.limitRate = *rate;
        return true;
    }
    if (name == "dir" || name == "directory-prefix")
        return SetFolder(options.folder, value, "save folder", error);
    if (name == "output") return SetFolder(options.output, value, "output file", error);
    // Each -i adds one more file, so several lists can be given. '-' is kept as it stands.
    if (name == "input-file") {
        if (value.empty()) {
            error = "the input file must not be empty (- reads standard input)";
            return false;
        }
        options.inputFiles.push_back(value);
        return true;
    }
    // These only set flags; like any entry without a branch, they end in success.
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
    Choices choices(error);
    // Set by a bare '--'. From then on every argument is a link, even one that starts with '-'.
    bool onlyUrls = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone '-' or an empty argument is too short to be an option and becomes a link.
        if (onlyUrls || argument.size() < 2 || argument[0] != '-') {
            options.urls.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyUrls = true;
            continue;
        }
        if (argument.starts_with("--")) {
            // For '--quality=3', equals is 9 and the name is the 7 characters from index 2,
            // 'quality'. Without '=', the name runs to the end.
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
            if (!Apply(*option, value, options, choices, error)) return parsed;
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
                // '-d/tmp' gives the value '/tmp'. '-qd /tmp' applies -q, then -d with the next
                // argument.
                if (at + 1 < argument.size()) {
                    value = argument.substr(at + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    error = std::string("option '-") + option->shortName + "' needs a value";
                    return parsed;
                }
                // Ends the bundle, so the letters of the value are not read as more options.
                at = argument.size();
            }
            if (!Apply(*option, value, options, choices, error)) return parsed;
        }
    }

    // help, version and check-update need no link. These checks run only after every argument was
    // accepted, so an unknown option is reported before a missing link.
    const bool command = options.help || options.version || options.checkUpdate;
    if (!command && options.urls.empty() && options.inputFiles.empty()) {
        error = "no video address given";
        return parsed;
    }
    // Only direct links are counted here; an -i file is known only by its name at this point.
    if (!options.output.empty() && options.urls.size() > 1) {
        error = "-o names the file of one link, but " + std::to_string(options.urls.size()) +
                " were given (-d chooses the folder of several)";
        return parsed;
    }
    parsed.ok = true;
    return parsed;
}

// One optional unit letter in either case, each step worth 1024. '2M' gives 2 * 1048576 = 2097152.
// '2MB' fails on its second letter, '0K' fails as zero, and a sign fails because from_chars reads
// none into an unsigned number.
std::optional<std::uint64_t> ParseRate(const std::string& text) {
    std::uint64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, number);
    if (text.empty() || failure != std::errc() || number == 0) return std::nullopt;
    std::uint64_t unit = 1;
    if (stop != end) {
        if (stop + 1 != end) return std::nullopt;
        switch (*stop) {
            case 'k':
            case 'K':
                unit = 1024;
                break;
            case 'm':
            case 'M':
                unit = 1024 * 1024;
                break;
            case 'g':
            case 'G':
                unit = 1024 * 1024 * 1024;
                break;
            default:
                return std::nullopt;
        }
    }
    // Refuses a product that would wrap past 64 bits instead of returning a smaller rate.
    if (number > UINT64_MAX / unit) return std::nullopt;
    return number * unit;
}

// getline splits on '\n' only, so the '\r' of a Windows line end is among the blanks trimmed from
// both ends. Blanks inside a line stay in the link.
std::vector<std::string> LinksOfList(const std::string& text) {
    std::vector<std::string> links;
    std::istringstream lines(text);
    constexpr const char* kBlanks = " \t\r\f\v";
    for (std::string line; std::getline(lines, line);) {
        // A list saved with a byte order mark still begins with its first link.
        if (links.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        const std::size_t first = line.find_first_not_of(kBlanks);
        // Skips blank lines and lines whose first non-blank character is '#'. A '#' later in a
        // line stays in the link.
        if (first == std::string::npos || line[first] == '#') continue;
        const std::size_t last = line.find_last_not_of(kBlanks);
        links.push_back(line.substr(first, last - first + 1));
    }
    return links;
}

// The text is built from the same constants the jobs use (kMaxJobs, the default qualities,
// kDefaultRetries, kMostRetries), so it follows any change to them.
std::string HelpText() {
    std::ostringstream text;
    text << "Usage: melodrift-cli [options] URL...\n"
            "Downloads the media stream of each video page (up to "
         << kMaxJobs
         << " at once) and, for music,\n"
            "has ffmpeg extract its sound. Without options: music, quality "
         << kDefaultAudioQuality
         << " (an MP3 at 128 kbit/s), saved in\n"
            "the current folder, the video deleted. The window's saved choices change nothing "
            "here.\n"
            "Saved file paths go to standard output, one a line; progress, questions and errors\n"
            "go to standard error.\n"
            "\n"
            "  -d, --dir DIR          save folder (default: the current folder)\n"
            "  -P, --directory-prefix DIR  the same\n"
            "  -o, --output FILE      the saved file of a single link (a relative FILE is taken "
            "in the\n"
            "                         save folder); an existing FILE is left alone\n"
            "  -i, --input-file FILE  links from FILE, one a line (- : standard input); blank "
            "lines and\n"
            "                         lines that begin with # are skipped\n"
            "      --audio            music: download, then extract the sound (the default)\n"
            "      --video            keep the video as downloaded\n"
            "      --quality N        quality index 0..6 of the kind's list (default: "
         << kDefaultAudioQuality << " for audio, " << kDefaultVideoQuality
         << " for video)\n"
            "      --keep-video       keep the video after extracting the sound\n"
            "      --no-keep-video    delete it (the default)\n"
            "      --limit-rate RATE  download at most RATE bytes per second, all downloads "
            "together;\n"
            "                         K, M or G after the number multiply it by 1024 each "
            "(500K, 2M)\n"
            "      --retry N          try a download that breaks for a passing cause "
            "(connection lost,\n"
            "                         server busy) again up to N times, 0.."
         << kMostRetries << " (default: " << kDefaultRetries
         << ")\n"
            "  -y, --yes              answer Yes to \"This format is not available. ...\" "
            "questions\n"
            "      --no               answer No to them (the answer when no terminal can be "
            "asked)\n"
            "  -q, --quiet            no progress lines; errors are still shown\n"
            "  -v, --verbose          also each request's address and answer, and the "
            "converter's\n"
            "                         command line\n"
            "      --check-update     ask the update service whether a newer version exists\n"
            "  -h, --help             this text\n"
            "  -V, --version          the program's version\n"
            "\n"
            "Quality N    audio (--audio)                             video (--video)\n";
    // The audio and video lists are read with one index. Each audio name is padded with spaces to
    // at least 44 characters so the video names start in one column; a longer name pushes its
    // row's video name right.
    for (std::size_t i = 0; i < kAudioQualities.size(); ++i) {
        std::string audio(kAudioQualities[i]);
        audio.resize(std::max<std::size_t>(audio.size(), 44), ' ');
        text << "  " << i << "          " << audio << kVideoQualities[i] << '\n';
    }
    // The same table the exit statuses are documented with, from ExitStatusTable.
    text << "\nExit status:\n" << ExitStatusTable();
#ifdef _WIN32
    // Describes the Windows console's stop events, which the console's control handler turns into
    // a stop of the jobs or an immediate end.
    text << "Ctrl-C or Ctrl-Break stops every job (a second one ends the run at once). When the\n"
            "console window closes, running conversions end at once as well (the videos are "
            "kept).\n"
            "Stopped downloads keep what arrived for a later run of the link.\n"
            "Environment: MELODRIFT_VIDEO_SITE_HOST (video site), MELODRIFT_FFMPEG (the "
            "converter\n"
            "program; default <program dir>\\ffmpeg\\ffmpeg.exe, which must be there).\n";
#else
    text << "Ctrl-C stops every job (a second Ctrl-C ends the run at once); SIGTERM and SIGHUP "
            "end\n"
            "running conversions at once as well (the videos are kept). Stopped downloads keep "
            "what\n"
            "arrived for a later run of the link.\n"
            "Environment: MELODRIFT_VIDEO_SITE_HOST (video site), MELODRIFT_FFMPEG (the "
            "converter\n"
            "program; default <program dir>/ffmpeg/ffmpeg, else ffmpeg).\n";
#endif
    return text.str();
}
