/*
 * Stands in for the prompter a check talks to: each Ask, Tell and Open appends one text line under
 * a mutex, so checks on other threads can record while a test reads a copy with Shown or blocks in
 * WaitFor until enough lines have arrived.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/prompter.h"

// Records what the check shows, as "question: ...", "message: ..." and "open: ..." lines.
class RecordingPrompter : public Prompter {
public:
    bool answerYes = true;
    bool throwOnQuestion = false;

    // The question is recorded before any throw, so a test still sees what was asked when Ask
    // raises the error.
    bool Ask(Question, std::string_view text) override {
        Record("question: " + std::string(text));
        if (throwOnQuestion) throw std::runtime_error("the window went away");
        return answerYes;
    }
    void Tell(std::string_view text) override { Record("message: " + std::string(text)); }
    void Open(Place, const std::string& address) override { Record("open: " + address); }

    std::vector<std::string> Shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    // Waits until count lines are recorded; false after a generous while.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return shown_.size() >= count; });
    }

private:
    void Record(std::string line) {
        std::lock_guard lock(mutex_);
        shown_.push_back(std::move(line));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> shown_;
};
