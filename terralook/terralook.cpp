#include "terralook/terralook.h"

#include <cstddef>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/short_reply.h"

namespace {

constexpr std::size_t kReplyLimit = 10;
constexpr std::size_t kPieceSize = 5;

char g_result[3] = {};

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

extern "C" const char* TERRALOOK_CALL fnTerralook(const char* address) {
    if (address == nullptr) return g_result;
    try {
        platform::HttpSession session("rerizure");
        if (!session.IsOpen()) return g_result;
        std::string errorText;
        // However the service paces its answer, the call returns within a bounded time.
        const platform::HttpOpenOptions options{.noCache = true,
                                                .overall = platform::GetHttpTimeouts().shortReply};
        std::unique_ptr<platform::HttpRequest> request = session.Open(address, errorText, options);
        // An error page is not an answer; its text must not pass for a country.
        if (!request || request->StatusCode() < 200 || request->StatusCode() > 299) return g_result;

        char reply[kReplyLimit + 1];
        std::size_t count = 0;
        // The same rules as the update check's reply, scaled down to a country code.
        const bool readable = platform::ReadShortReply(*request, reply, kPieceSize, count);
        if (!readable || count == 0 || request->OverallLimitPassed()) return g_result;

        // reply[count] is zero, so a letter that ends the reply is followed by the terminator.
        std::size_t i = 0;
        while (i < count && !IsAsciiLetter(reply[i])) ++i;
        if (i == count) {
            g_result[0] = g_result[1] = '\0';
        } else {
            g_result[0] = ToLowerAscii(reply[i]);
            g_result[1] = ToLowerAscii(reply[i + 1]);
        }
        return g_result;
    } catch (...) {
        // Nothing may cross the C boundary; a failure leaves the last answer in place.
        return g_result;
    }
}
