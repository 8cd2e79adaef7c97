/*
 * Accepts a number only when std::from_chars consumes the whole text.
 */
#include "platform/decimal_number.h"

#include <charconv>

namespace vkt::platform {

std::optional<double> readDecimalNumber(std::string_view text) {
  double value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // For "1.5x", stop points at the x, not at end, so nothing is returned.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace vkt::platform
