#include "terralook/terralook.h"

#include "platform/http.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kReplyLimit = 10;
constexpr std::size_t kPieceSize = 5;

char g_result[3] = {};

// The reply counts as text only up to its first zero byte.
bool HoldsByteFF(const char* text) {
    return std::strchr(text, '\xFF') != nullptr;
}

// The same rules as the update check's reply reader, scaled down to a country code.
bool ReadCountryReply(platform::HttpRequest& request, char (&reply)[kReplyLimit + 1], std::size_t& count) {
    std::memset(reply, 0, sizeof reply);
    count = 0;
    for (;;) {
        char piece[kPieceSize];
        std::ptrdiff_t got = request.Read(piece, sizeof piece);
        if (got <= 0) break;  // end of the body, or a read error: keep what arrived
        if (count + static_cast<std::size_t>(got) > kReplyLimit) return false;
        std::memcpy(reply + count, piece, static_cast<std::size_t>(got));
        count += static_cast<std::size_t>(got);
        if (HoldsByteFF(reply)) break;
    }
    return !HoldsByteFF(reply);
}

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
        std::unique_ptr<platform::HttpRequest> request = session.Open(address, errorText, {.noCache = true});
        // An error page is not an answer; its text must not pass for a country.
        if (!request || request->StatusCode() < 200 || request->StatusCode() > 299) return g_result;

        char reply[kReplyLimit + 1];
        std::size_t count = 0;
        if (!ReadCountryReply(*request, reply, count) || count == 0) return g_result;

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
