/*
 * Turns the window program's command line into WindowOptions and supplies its help and version
 * texts. Arguments are read left to right. Recognised options set flags, and anything else that is
 * not an option is kept as a link, in the order given. Only the first unknown option is recorded
 * as the problem.
 */
#include "presenters/window_options.h"

#include <string_view>

#include "app/version.h"

WindowOptions ReadWindowOptions(int argc, const char* const* argv) {
    WindowOptions options;
    bool optionsEnded = false;
    // Index 0 is the program's name and is skipped.
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        // A lone "-" and anything not starting with '-' are links, as is every argument after
        // "--"; "a -h -- -x" gives links "a" and "-x" with help set.
        if (optionsEnded || argument.size() < 2 || !argument.starts_with('-')) {
            options.links.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "-V" || argument == "--version") {
            options.version = true;
        } else if (options.problem.empty()) {
            options.problem = "unknown option '" + std::string(argument) + "'";
        }
    }
    return options;
}

// The text differs by platform in how an already open window is found, in the exit statuses and in
// where settings are kept; statuses 1 and 2 are kExitNoWindow and kExitUsage.
std::string WindowHelpText() {
    return "Usage: Melodrift [OPTION]... [URL]...\n"
           "Open the Melodrift window, which downloads the media of video pages and keeps their\n"
           "sound as MP3, AAC or Ogg Vorbis.\n"
           "\n"
           "Each URL goes in as if it were dropped onto the window: a single one fills the\n"
           "address box of the Main page, several start as downloads on the Multiple\n"
           "Downloading page. "
#ifdef _WIN32
           "When a Melodrift window of the same user is open already,\n"
           "the URLs go to that window and this start ends.\n"
#else
           "When a Melodrift window with the same settings file is open\n"
           "already, the URLs go to that window and this start ends.\n"
#endif
           "\n"
           "  -h, --help     show this text and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
#ifdef _WIN32
           "Exit status: 0 when the window was closed or the URLs were handed to the open\n"
           "window, 1 when the open window did not answer, 2 on an unknown option.\n"
           "Settings: the registry, HKEY_CURRENT_USER\\Software\\Brackenfold\\Settings.\n";
#else
           "The window needs a graphical display (DISPLAY or WAYLAND_DISPLAY); without one use\n"
           "melodrift-cli.\n"
           "\n"
           "Exit status: 0 when the window was closed or the URLs were handed to the open\n"
           "window, 1 when no window could be opened (no display) or the open window did not\n"
           "answer, 2 on an unknown option.\n"
           "Settings: MELODRIFT_REGISTRY, else "
           "${XDG_CONFIG_HOME:-~/.config}/Brackenfold/user.reg.\n";
#endif
}

// The version text from app/version.h, followed by a fixed notice.
std::string WindowVersionText() {
    return std::string("Melodrift ") + melodrift::kVersionText +
           "\n"
           "Copyright (C) 2026 Brackenfold.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
