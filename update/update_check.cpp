#include "update/update_check.h"

#include <cstdio>
#include <memory>

#include "app/web_addresses.h"
#include "platform/http.h"
#include "platform/short_reply.h"
#include "update/own_version.h"
#include "update/update_reply.h"

namespace {

constexpr std::size_t kReplyBufferSize = 1024;  // the reply holds at most 1023 bytes
constexpr std::size_t kReplyPieceSize = 512;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// The program's string table, as far as the update check uses it.
std::string LoadString(std::uint16_t stringId) {
    if (stringId == kUpdateServiceString) return GetWebAddress(WebAddress::UpdateService);
    return {};
}

}  // namespace

std::string NewVersionText(std::uint32_t currentMs, std::uint32_t newestMs) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "You currently use version %u.%u of this program. The newest version %u.%u is "
                  "available online. Do you want to see more information?",
                  static_cast<unsigned>(currentMs >> 16),
                  static_cast<unsigned>(currentMs & 0xFFFFu), static_cast<unsigned>(newestMs >> 16),
                  static_cast<unsigned>(newestMs & 0xFFFFu));
    return text;
}

bool CUpdateCheck::ReadOwnVersion(std::uint32_t& ms, std::uint32_t& ls) {
    return GetOwnFileVersion(ms, ls);
}

void CUpdateCheck::Check(std::uint16_t stringId) {
    CheckUrl(LoadString(stringId));
}

void CUpdateCheck::CheckUrl(const std::string& address) {
    std::uint32_t currentMs = 0;
    std::uint32_t currentLs = 0;
    if (!ReadOwnVersion(currentMs, currentLs)) return;

    const std::string url = address + "?m=" + Hex(currentMs) + "&s=" + Hex(currentLs);

    // A session of its own, closed when the check ends: the check shares nothing with the
    // downloads.
    platform::HttpSession session("Melodrift");
    if (!session.IsOpen()) {
        OnCheckFailed(currentMs, currentLs);
        return;
    }
    std::string errorText;
    // However the service paces its answer, the check ends within a bounded time.
    const platform::HttpOpenOptions options{.noCache = true,
                                            .overall = platform::GetHttpTimeouts().shortReply};
    std::unique_ptr<platform::HttpRequest> request = session.Open(url, errorText, options);
    // An error page from the service is no answer: its body must not be read as a version.
    if (!request || request->StatusCode() < 200 || request->StatusCode() > 299) {
        OnCheckFailed(currentMs, currentLs);
        return;
    }

    char buffer[kReplyBufferSize];
    std::size_t count = 0;
    const bool readable = platform::ReadShortReply(*request, buffer, kReplyPieceSize, count);
    // A reply still coming when the time is up is no answer: as if the service were unreachable.
    if (request->OverallLimitPassed()) {
        OnCheckFailed(currentMs, currentLs);
        return;
    }
    if (!readable) return;
    if (count == 0) {
        OnCheckFailed(currentMs, currentLs);
        return;
    }

    UpdateReply reply = ParseUpdateReply(std::string_view(buffer, count));
    const std::uint32_t newestMs = std::uint32_t{reply.major} << 16 | reply.minor;
    if (newestMs > currentMs) {
        OnNewVersion(currentMs, currentLs, newestMs, 0, reply.address);
    } else {
        OnUpToDate(currentMs, currentLs);
    }
}

void CUpdateCheck::OnNewVersion(std::uint32_t currentMs, std::uint32_t /*currentLs*/,
                                std::uint32_t newestMs, std::uint32_t /*newestLs*/,
                                const std::string& informationAddress) {
    if (m_prompter.Ask(Question::NewVersion, NewVersionText(currentMs, newestMs)) &&
        platform::IsWebAddress(informationAddress)) {
        m_prompter.Open(Place::WebPage, informationAddress);
    }
}

void CUpdateCheck::OnUpToDate(std::uint32_t /*currentMs*/, std::uint32_t /*currentLs*/) {
    if (m_bInteractive == 1) m_prompter.Tell(kUpToDateText);
}

void CUpdateCheck::OnCheckFailed(std::uint32_t /*currentMs*/, std::uint32_t /*currentLs*/) {
    if (m_bInteractive == 1) m_prompter.Tell(kCheckFailedText);
}
