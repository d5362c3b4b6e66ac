#include "net/http_answer.h"

#include <charconv>

std::string HttpStatusText(std::uint32_t status) {
    return "The server answered with HTTP status " + std::to_string(status);
}

bool IsSuccess(std::uint32_t status) {
    return status >= 200 && status <= 299;
}

std::optional<std::uint64_t> ParseLength(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || text.empty()) return std::nullopt;
    return value;
}
