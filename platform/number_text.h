#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers in the fixed forms that programs and protocols write ("10.005000", "400000"), read
// and written the same in every locale. The window runs under the user's locale, where the
// decimal mark may be a comma; a figure another program wrote, or one we show among English
// words, must not change with it.
namespace platform {

// The whole text as a decimal number with a point ("10.005000", "3", "2.5e1"). Nothing for an
// empty text, a comma, blanks, a plus sign, anything after the number, or a value that is not
// finite.
std::optional<double> ReadDecimal(std::string_view text);

// value with exactly `decimals` digits after a point, rounded to the nearest ("2.0", "10.01").
std::string DecimalText(double value, int decimals);

}  // namespace platform
