#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/prompter.h"

// The string that names the update service's address; both checks ask for it.
inline constexpr std::uint16_t kUpdateServiceString = 102;

// Asks the update service whether a newer version exists and tells the user through the
// front end's prompter. One object per check, on the check's own thread. A silent check
// (m_bInteractive == 0) speaks only about a newer version.
class CUpdateCheck {
public:
    CUpdateCheck(Prompter& prompter, bool interactive)
        : m_bInteractive(interactive ? 1 : 0), m_prompter(prompter) {}
    CUpdateCheck(const CUpdateCheck&) = delete;
    CUpdateCheck& operator=(const CUpdateCheck&) = delete;

    // Runs one check against the service at address.
    virtual void CheckUrl(const std::string& address);
    // Runs one check against the service address the program keeps under stringId.
    virtual void Check(std::uint16_t stringId);
    virtual ~CUpdateCheck() = default;
    virtual void OnNewVersion(std::uint32_t currentMs, std::uint32_t currentLs,
                              std::uint32_t newestMs, std::uint32_t newestLs,
                              const std::string& informationAddress);
    virtual void OnUpToDate(std::uint32_t currentMs, std::uint32_t currentLs);
    virtual void OnCheckFailed(std::uint32_t currentMs, std::uint32_t currentLs);

    std::int32_t m_bInteractive;

protected:
    // The version this program reports; GetOwnFileVersion unless a test says otherwise.
    virtual bool ReadOwnVersion(std::uint32_t& ms, std::uint32_t& ls);
    ::Prompter& Prompts() { return m_prompter; }

private:
    ::Prompter& m_prompter;
};

// The texts of the three outcomes.
std::string NewVersionText(std::uint32_t currentMs, std::uint32_t newestMs);
inline constexpr std::string_view kUpToDateText = "You already have the latest version installed.";
inline constexpr std::string_view kCheckFailedText = "Unable to check for updates.";
