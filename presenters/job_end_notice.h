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

// cause: why it failed, when a step told so.
JobEndNotice NoticeFor(const DownloadJobOutcome& outcome, std::string_view cause = {});

// A failure's last word with its cause in plain words before it, as one sentence follows
// another: "The server answered with HTTP status 404. Download failed.".
std::string WithCause(std::string_view cause, std::string_view lastWord);

// The caption of the notification's offer to open its folder.
inline constexpr std::string_view kOpenFolderCaption = "Open folder";

// text on one line: every run of white space (line breaks and Unicode spaces included) made one
// blank, none at either end.
std::string OneLine(std::string_view text);
