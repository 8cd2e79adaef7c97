#pragma once

#include <optional>
#include <string_view>

namespace vkt::platform {

// The number the whole text writes in the C locale's decimal form, whatever locale is set, as
// std::from_chars reads it: [-]digits[.digits][(e|E)[+|-]digits]. Nothing for any other text
// (but "inf" and "nan" may be read as what they say), and for a value out of a double's range:
// too large, or too small to be other than zero (a subnormal value is read).
std::optional<double> readDecimalNumber(std::string_view text);

}  // namespace vkt::platform
