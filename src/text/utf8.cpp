/*
 * Converts UTF-16 to UTF-8 in one pass, handing each code point to appendUtf8.
 */
#include "text/utf8.h"

namespace vkt::text {

std::string utf8FromUtf16(std::u16string_view units, char32_t loneSurrogate) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = loneSurrogate;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace vkt::text
