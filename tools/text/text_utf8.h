#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace vkt::tools {

// The bytes with every sequence that is not valid UTF-8 replaced by U+FFFD, for formats that
// must be UTF-8 (JSON, XML); the test's texts are bytes in whatever code page it used.
std::string validUtf8(std::string_view bytes);

using text::appendUtf8;

// Decodes one UTF-8 sequence at `bytes[i]`, advancing i; nothing for an invalid one (i then
// moves past its first byte). Overlong forms, surrogates and values above U+10FFFF are invalid.
bool decodeUtf8(std::string_view bytes, std::size_t& i, char32_t& codePoint);

// UTF-8 text rewritten a code point at a time: put(out, codePoint, sequence) appends what a
// valid sequence becomes; an invalid one becomes U+FFFD.
template <typename Put>
std::string rewriteUtf8(std::string_view bytes, Put put) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    char32_t codePoint;
    if (decodeUtf8(bytes, i, codePoint)) put(out, codePoint, bytes.substr(start, i - start));
    else appendUtf8(out, 0xFFFD);
  }
  return out;
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

// UTF-8 as UTF-16; invalid bytes become U+FFFD.
std::u16string utf16FromUtf8(std::string_view bytes);

// Takes from `bytes` the UTF-8 text up to a sequence cut off at its end, which stays in
// `bytes` for the rest to follow, and returns it as UTF-16; invalid bytes become U+FFFD.
std::u16string takeCompleteUtf8(std::string& bytes);

}  // namespace vkt::tools
