/*
 * Runs one update check, either on the caller's thread or on a detached thread. Anything the check
 * throws becomes a failure message for an interactive check and silence for a silent one.
 */
#include "update/update_thread.h"

#include <system_error>
#include <thread>

#include "update/update_check.h"

void RunUpdateCheck(Prompter& prompter, bool interactive) {
    try {
        CUpdateCheck check(prompter, interactive);
        check.Check(kUpdateServiceString);
    } catch (...) {
        if (!interactive) return;
        try {
            prompter.Tell(kCheckFailedText);
        } catch (...) {
            // Nowhere left to report it; the check's thread must not take the program down.
        }
    }
}

bool StartUpdateCheck(std::shared_ptr<Prompter> prompter, bool interactive,
                      std::chrono::milliseconds delay) {
    try {
        std::thread([prompter = std::move(prompter), interactive, delay] {
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            RunUpdateCheck(*prompter, interactive);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
