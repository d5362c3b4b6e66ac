#pragma once

#include <string>
#include <string_view>

struct DownloadJobOutcome;

// What the desktop is told when a job ends while the user is in another window: the words of
// the notification, whatever carries it (a notification service, a tray icon's balloon).
struct JobEndNotice {
    std::string summary;   // the title, else the address, else the program's name: one line
    std::string body;      // plain text, one or two lines
    std::string folder;    // the folder to offer to open; empty for none
    std::string category;  // the freedesktop name of the kind of event ("transfer.complete")
    bool failed = false;   // shown with a warning where the carrier has icons for it
};

JobEndNotice NoticeFor(const DownloadJobOutcome& outcome);

// The caption of the notification's offer to open its folder.
inline constexpr std::string_view kOpenFolderCaption = "Open folder";

// text on one line: every run of white space (line breaks and Unicode spaces included) made one
// blank, none at either end.
std::string OneLine(std::string_view text);
