#pragma once

#include <string>
#include <string_view>

// How the engine asks the user something, tells them something, or opens something for them:
// the jobs and the update check alike. Called from worker threads; each call returns once the
// front end has done it (for a message box: once the user has closed it). A front end that can
// no longer reach the user answers No and shows nothing.

// What a question is about: front ends choose the box's icon by it, and one without a user may
// answer some on its own.
enum class Question {
    Choice,      // the format choice's offer of a lower quality: question icon
    Completion,  // "Job completed successfully. Open the directory?"
    NewVersion,  // the update check's offer of a newer version: information icon
};

// What Open is given: a folder (the file explorer) or a web address (http or https only).
enum class Place { Folder, WebPage };

struct Prompter {
    virtual ~Prompter() = default;

    // Yes and No; true when the answer is Yes.
    virtual bool Ask(Question question, std::string_view text) = 0;
    // OK with the information icon.
    virtual void Tell(std::string_view text) = 0;
    // Opens the place with the system's own handler.
    virtual void Open(Place place, const std::string& target) = 0;
};

// The title of every box the program shows.
inline constexpr std::string_view kPromptCaption = "Melodrift";
