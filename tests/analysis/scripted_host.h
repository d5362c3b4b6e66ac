#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/host.h"

// The single-download page as the format choice sees it: answers the Yes/No questions from a
// list and records every question and every quality selection, in order.
class ScriptedHost final : public JobHost {
public:
    explicit ScriptedHost(std::vector<bool> answers = {}) : m_answers(std::move(answers)) {}

    bool AskYesNo(std::string_view text) override {
        std::lock_guard lock(m_lock);
        questions.emplace_back(text);
        if (m_next >= m_answers.size()) {
            ADD_FAILURE() << "question beyond the script: " << text;
            return false;
        }
        return m_answers[m_next++];
    }
    void SetQualitySelection(int index) override {
        std::lock_guard lock(m_lock);
        selections.push_back(index);
    }
    void Post(unsigned, std::uintptr_t, std::intptr_t) override {}  // grabber status: not needed
    void ShowMessage(std::string_view text) override { ADD_FAILURE() << "unexpected message: " << text; }
    bool AskOpenFolder(std::string_view text) override {
        ADD_FAILURE() << "unexpected question: " << text;
        return false;
    }
    void AddJobRow(std::string text, int) override { ADD_FAILURE() << "unexpected row: " << text; }
    void OpenFolder(const std::string& folder) override { ADD_FAILURE() << "unexpected open: " << folder; }

    std::vector<std::string> questions;
    std::vector<int> selections;

private:
    std::mutex m_lock;
    std::vector<bool> m_answers;
    std::size_t m_next = 0;
};
