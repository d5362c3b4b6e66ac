#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/retry_policy.h"

// What the command line asks for. Every value has a fixed default of the command line's own:
// the window's saved choices never change what a command does.
struct CliOptions {
    enum class Answer { Ask, Yes, No };
    enum class Talk { Quiet, Normal, Verbose };

    int kind = 0;                   // 0 audio, 1 video
    std::optional<int> quality;     // 0..6; unset: the kind's default
    std::string folder;             // empty: the current folder
    std::string output;             // the result file of a single link; empty: named by its title
    bool keepVideo = false;         // keep the video after extracting the sound
    int retries = kDefaultRetries;  // passing breaks of each download tried again
    std::uint64_t limitRate = 0;    // bytes per second for the whole run; 0: no limit
    Answer answer = Answer::Ask;
    Talk talk = Talk::Normal;
    bool help = false;
    bool version = false;
    bool checkUpdate = false;
    std::vector<std::string> urls;
    std::vector<std::string> inputFiles;  // "-i": files of links, "-" for standard input
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // one line, for a usage error
    CliOptions options;
};

// The options alone; the links of -i files are read by whoever runs them (AddInputLinks).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A rate as curl and wget take it: bytes per second, with an optional K, M or G (1024 each).
std::optional<std::uint64_t> ParseRate(const std::string& text);

// The links of a list, one a line: blank lines and lines that begin with "#" give nothing;
// blanks around a link and a line end of either system are dropped.
std::vector<std::string> LinksOfList(const std::string& text);

// The --help text: options, both quality lists and the exit statuses.
std::string HelpText();
