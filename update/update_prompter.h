#pragma once

#include <string>
#include <string_view>

// What the update check needs from a front end. The check runs on a thread of its own and
// calls these from there; each call returns once the front end has done it (for a message
// box: once the user has closed it). Message boxes have no owner window and the caption
// kUpdateCaption.
struct UpdatePrompter {
    virtual ~UpdatePrompter() = default;

    // Yes/No with the information icon; true when the answer is Yes.
    virtual bool AskYesNo(std::string_view text) = 0;
    // OK with the information icon.
    virtual void ShowMessage(std::string_view text) = 0;
    // Opens a web address with the system's default handler. Only http and https addresses
    // are ever passed.
    virtual void OpenWebAddress(const std::string& address) = 0;
};

inline constexpr std::string_view kUpdateCaption = "Melodrift";
