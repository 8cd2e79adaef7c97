#pragma once

#include <string>
#include <string_view>

namespace vkt::test {

// Text as UTF-16LE bytes, low byte first.
inline std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The same for text of single bytes, each byte one code unit (U+0000 to U+00FF).
inline std::string utf16le(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// The bytes of a message file: the byte-order mark FF FE, then the text.
inline std::string messageFileBytes(std::u16string_view text) { return "\xFF\xFE" + utf16le(text); }
inline std::string messageFileBytes(std::string_view text) { return "\xFF\xFE" + utf16le(text); }

}  // namespace vkt::test
