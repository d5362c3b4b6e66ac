#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/host.h"

namespace testsupport {

// A page that says Yes to every question of the format choice and shows nothing.
class SilentHost final : public JobHost {
public:
    bool AskYesNo(std::string_view) override { return true; }
    void SetQualitySelection(int) override {}
    void Post(unsigned, std::uintptr_t, std::intptr_t) override {}
    void ShowMessage(std::string_view) override {}
    bool AskOpenFolder(std::string_view) override { return false; }
    void AddJobRow(std::string, int) override {}
    void OpenFolder(const std::string&) override {}
};

}  // namespace testsupport
