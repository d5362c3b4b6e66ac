/*
 * Shows the prompts as modal Yes/No or OK message boxes under the current owner, with an icon
 * picked per question kind. Open hands folders to Explore and everything else to the web-page
 * Open.
 */
#include "winui/message_boxes.h"

#include "winui/dialog_window.h"
#include "winui/shell_open.h"

UINT MessageBoxPrompter::IconOf(Question question) {
    switch (question) {
        case Question::Choice:
            return MB_ICONQUESTION;
        case Question::Completion:  // an information box with Yes and No
        case Question::NewVersion:
            return MB_ICONINFORMATION;
    }
    // Reached only for a value outside the enumeration; it gets the question icon.
    return MB_ICONQUESTION;
}

bool MessageBoxPrompter::Ask(Question question, std::string_view text) {
    return MessageBoxW(m_owner, Wide(text).c_str(), Wide(kPromptCaption).c_str(),
                       MB_YESNO | IconOf(question) | MB_SETFOREGROUND) == IDYES;
}

void MessageBoxPrompter::Tell(std::string_view text) {
    MessageBoxW(m_owner, Wide(text).c_str(), Wide(kPromptCaption).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void MessageBoxPrompter::Open(Place place, const std::string& target) {
    ShellOpen(place == Place::Folder ? ShellVerb::Explore : ShellVerb::Open, target);
}
