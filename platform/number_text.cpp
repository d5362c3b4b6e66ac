/*
 * Converts decimal numbers to and from text with std::from_chars and std::to_chars, which never
 * consult the locale.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

namespace platform {

std::optional<double> ReadDecimal(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // The check on next rejects trailing text such as "3x", and isfinite rejects "inf" and "nan",
    // which from_chars accepts.
    if (text.empty() || error != std::errc() || next != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string DecimalText(double value, int decimals) {
    char text[352];  // the longest finite double in fixed notation, with room for the decimals
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars fails only when the text does not fit, for example with a very large decimals
    // count.
    if (error != std::errc()) return "?";
    return std::string(text, end);
}

}  // namespace platform
