#include "cli/update_command.h"

#include <string>

#include "app/prompter.h"
#include "cli/printable.h"
#include "update/update_check.h"

namespace {

// Prints what a message box would show; a question is printed and answered No.
class PrintingPrompter final : public Prompter {
public:
    explicit PrintingPrompter(std::ostream& out) : out_(out) {}
    bool Ask(Question, std::string_view text) override {
        out_ << text << '\n';
        return false;
    }
    void Tell(std::string_view text) override { out_ << text << '\n'; }
    void Open(Place, const std::string&) override {}

private:
    std::ostream& out_;
};

class CommandLineCheck final : public CUpdateCheck {
public:
    CommandLineCheck(PrintingPrompter& prompter, std::ostream& out)
        : CUpdateCheck(prompter, true), out_(out) {}

    void OnNewVersion(std::uint32_t currentMs, std::uint32_t currentLs, std::uint32_t newestMs,
                      std::uint32_t newestLs, const std::string& informationAddress) override {
        CUpdateCheck::OnNewVersion(currentMs, currentLs, newestMs, newestLs, informationAddress);
        std::string address = Printable(informationAddress);
        if (!address.empty()) out_ << address << '\n';
        answered_ = true;
    }
    void OnUpToDate(std::uint32_t currentMs, std::uint32_t currentLs) override {
        CUpdateCheck::OnUpToDate(currentMs, currentLs);
        answered_ = true;
    }
    void OnCheckFailed(std::uint32_t currentMs, std::uint32_t currentLs) override {
        CUpdateCheck::OnCheckFailed(currentMs, currentLs);
        failureShown_ = true;
    }

    bool Answered() const { return answered_; }
    bool FailureShown() const { return failureShown_; }

private:
    std::ostream& out_;
    bool answered_ = false;
    bool failureShown_ = false;
};

}  // namespace

int RunUpdateCheckCommand(std::ostream& out) {
    PrintingPrompter prompter(out);
    CommandLineCheck check(prompter, out);
    try {
        check.Check(kUpdateServiceString);
    } catch (...) {
        check.OnCheckFailed(0, 0);
    }
    if (check.Answered()) return 0;
    // A window would stay quiet about an unreadable reply; a command must not end without a word.
    if (!check.FailureShown()) out << kCheckFailedText << '\n';
    return 1;
}
