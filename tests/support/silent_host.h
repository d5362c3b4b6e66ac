#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/host.h"

namespace testsupport {

// A page that says Yes to every question of the format choice and shows nothing.
class SilentHost final : public JobHost {
public:
    // Yes to the format choice, No to the completion question.
    bool Ask(Question question, std::string_view) override {
        return question != Question::Completion;
    }
    void SetQualitySelection(int) override {}
    void Post(unsigned, std::uintptr_t, std::intptr_t) override {}
    void Tell(std::string_view) override {}
    void AddJobRow(std::string, int) override {}
    void Open(Place, const std::string&) override {}
};

}  // namespace testsupport
