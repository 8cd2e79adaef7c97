#include "platform/decimal_number.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vkt::platform {
namespace {

// Whether the whole text is one number of the form std::from_chars reads.
bool isDecimalForm(std::string_view text) {
  std::size_t at = 0;
  const auto skipDigits = [&] {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  std::size_t mantissaDigits = skipDigits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissaDigits += skipDigits();
  }
  if (mantissaDigits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (skipDigits() == 0) return false;
  }
  return at == text.size();
}

}  // namespace

// strtod_l in the C locale rather than std::from_chars: libstdc++'s reader of doubles refers to
// libm's rounding-mode functions, which would make libm one more object every test loads.
// The form is checked first, since strtod also takes blanks, "+", hexadecimal and more.
std::optional<double> readDecimalNumber(std::string_view text) {
  if (!isDecimalForm(text)) return std::nullopt;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (cLocale == locale_t{}) return std::nullopt;
  const std::string terminated(text);
  errno = 0;
  const double value = strtod_l(terminated.c_str(), nullptr, cLocale);
  if (errno == ERANGE && (value == 0 || std::isinf(value))) return std::nullopt;
  return value;
}

}  // namespace vkt::platform
