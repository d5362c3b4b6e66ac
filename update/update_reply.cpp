#include "update/update_reply.h"

#include <cstdint>
#include <limits>

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text of a byte string as C sees it: up to its first zero byte.
std::string_view UpToZero(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// Field `index` of text split at "|"; a field that is not there is empty.
std::string_view Field(std::string_view text, int index) {
    for (; index > 0; --index) {
        std::size_t bar = text.find('|');
        if (bar == std::string_view::npos) return {};
        text.remove_prefix(bar + 1);
    }
    return text.substr(0, text.find('|'));
}

std::uint16_t Low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

}  // namespace

std::int32_t DecimalValue(std::string_view text) {
    text = UpToZero(text);
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;  // saturate; digits keep coming but change nothing
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value >= kLimit ? kLimit - 1 : value);
}

UpdateReply ParseUpdateReply(std::string_view reply) {
    std::size_t start = reply.size();
    for (std::size_t p = 0; p < reply.size(); ++p) {
        if (DecimalValue(reply.substr(p)) != 0) {
            start = p;
            break;
        }
    }
    std::string_view whole = UpToZero(reply);
    UpdateReply result;
    result.major = Low16(DecimalValue(Field(UpToZero(reply.substr(start)), 0)));
    result.minor = Low16(DecimalValue(Field(whole, 1)));
    result.address = std::string(Field(whole, 2));
    return result;
}
