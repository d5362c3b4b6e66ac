/*
 * Runs one update check for the command line, with a prompter that prints what a message box would
 * show and answers each question No. CommandLineCheck passes each outcome on to CUpdateCheck, then
 * notes whether an answer came or a failure was already told. A newer version also prints its
 * information address. The exit status is read from those two flags once Check returns or throws.
 */
#include "cli/update_command.h"

#include <string>

#include "app/prompter.h"
#include "cli/printable.h"
#include "update/update_check.h"

namespace {

// Prints what a message box would show; a question is printed and answered No. What tells of
// a failure goes to the errors once ToErrors was called.
class PrintingPrompter final : public Prompter {
public:
    PrintingPrompter(std::ostream& out, std::ostream& errors) : out_(&out), errors_(errors) {}
    bool Ask(Question, std::string_view text) override {
        *out_ << text << '\n';
        return false;
    }
    void Tell(std::string_view text) override { *out_ << text << '\n'; }
    void Open(Place, const std::string&) override {}
    // One way only: from here on, Ask and Tell write to the errors stream.
    void ToErrors() { out_ = &errors_; }

private:
    std::ostream* out_;
    std::ostream& errors_;
};

class CommandLineCheck final : public CUpdateCheck {
public:
    CommandLineCheck(PrintingPrompter& prompter, std::ostream& out)
        : CUpdateCheck(prompter, true), prompter_(prompter), out_(out) {}

    void OnNewVersion(std::uint32_t currentMs, std::uint32_t currentLs, std::uint32_t newestMs,
                      std::uint32_t newestLs, const std::string& informationAddress) override {
        CUpdateCheck::OnNewVersion(currentMs, currentLs, newestMs, newestLs, informationAddress);
        // The address comes from the reply, so it is made printable; nothing is printed when that
        // leaves it empty.
        std::string address = Printable(informationAddress);
        if (!address.empty()) out_ << address << '\n';
        answered_ = true;
    }
    void OnUpToDate(std::uint32_t currentMs, std::uint32_t currentLs) override {
        CUpdateCheck::OnUpToDate(currentMs, currentLs);
        answered_ = true;
    }
    void OnCheckFailed(std::uint32_t currentMs, std::uint32_t currentLs) override {
        // Switched before the base call, so the failure message it shows lands on the errors
        // stream.
        prompter_.ToErrors();
        CUpdateCheck::OnCheckFailed(currentMs, currentLs);
        failureShown_ = true;
    }

    bool Answered() const { return answered_; }
    bool FailureShown() const { return failureShown_; }

private:
    PrintingPrompter& prompter_;
    std::ostream& out_;
    bool answered_ = false;
    bool failureShown_ = false;
};

}  // namespace

int RunUpdateCheckCommand(std::ostream& out) {
    // Failures then go to the same stream as the outcome.
    return RunUpdateCheckCommand(out, out);
}

int RunUpdateCheckCommand(std::ostream& out, std::ostream& errors) {
    PrintingPrompter prompter(out, errors);
    CommandLineCheck check(prompter, out);
    try {
        check.Check(kUpdateServiceString);
    } catch (...) {
        // Any exception from the check is treated as a failed check, so it is told and the command
        // returns 1.
        check.OnCheckFailed(0, 0);
    }
    if (check.Answered()) return 0;
    // A window would stay quiet about an unreadable reply; a command must not end without a word.
    if (!check.FailureShown()) errors << kCheckFailedText << '\n';
    return 1;
}
