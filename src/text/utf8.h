#pragma once

#include <string>
#include <string_view>

namespace vkt::text {

// Appends a code point (at most U+10FFFF, no surrogate) as one to four bytes of UTF-8.
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 as UTF-8. A lone surrogate has no UTF-8 form and becomes `loneSurrogate`: the
// library's streams write "?" as a code page does, the tools' JSON and XML U+FFFD.
std::string utf8FromUtf16(std::u16string_view units, char32_t loneSurrogate);

}  // namespace vkt::text
