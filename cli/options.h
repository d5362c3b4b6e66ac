#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/retry_policy.h"

// What the command line asks for. Unset values fall back to the settings.
struct CliOptions {
    enum class Answer { Ask, Yes, No };

    std::optional<int> type;     // 0 audio, 1 video
    std::optional<int> quality;  // 0..6
    std::optional<std::string> saveTo;
    std::optional<int> keepVideo;   // DelVideoCheck: 1 keep, 0 delete
    int retries = kDefaultRetries;  // passing breaks of each download tried again
    Answer answer = Answer::Ask;
    bool help = false;
    bool version = false;
    bool checkUpdate = false;
    std::vector<std::string> urls;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // one line, for a usage error
    CliOptions options;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text: options and both quality lists.
std::string HelpText();
