#include "message_source.h"

#include "text_utf8.h"

namespace vkt::tools {
namespace {

void appendUnit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

}  // namespace

std::string messageFileFromUtf8(std::string_view source, bool crlf) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::string out = "\xFF\xFE";
  out.reserve(2 + source.size() * 2);
  std::size_t line = 1;
  char32_t previous = 0;
  for (std::size_t i = 0; i < source.size();) {
    char32_t c;
    if (!decodeUtf8(source, i, c))
      throw MessageSourceError("line " + std::to_string(line) + ": not UTF-8 (byte " + std::to_string(i) + ")");
    if (c == U'\n') {
      ++line;
      if (crlf && previous != U'\r') appendUnit(out, U'\r');
    }
    if (c >= 0x10000) {
      // Beyond the 16-bit range: a surrogate pair.
      const char32_t v = c - 0x10000;
      appendUnit(out, 0xD800 + (v >> 10));
      appendUnit(out, 0xDC00 + (v & 0x3FF));
    } else {
      appendUnit(out, c);
    }
    previous = c;
  }
  return out;
}

}  // namespace vkt::tools
