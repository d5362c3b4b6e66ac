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

    bool Ask(Question question, std::string_view text) override {
        if (question != Question::Choice) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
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
    void Tell(std::string_view text) override { ADD_FAILURE() << "unexpected message: " << text; }
    void AddJobRow(std::string text, int) override { ADD_FAILURE() << "unexpected row: " << text; }
    void Open(Place, const std::string& target) override {
        ADD_FAILURE() << "unexpected open: " << target;
    }

    std::vector<std::string> questions;
    std::vector<int> selections;

private:
    std::mutex m_lock;
    std::vector<bool> m_answers;
    std::size_t m_next = 0;
};
