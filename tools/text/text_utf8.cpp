#include "tools/text/text_utf8.h"

namespace vkt::tools {

bool decodeUtf8(std::string_view bytes, std::size_t& i, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    codePoint = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + length > bytes.size()) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return false;
  }
  codePoint = value;
  i += length;
  return true;
}

std::string validUtf8(std::string_view bytes) {
  return rewriteUtf8(bytes, [](std::string& out, char32_t, std::string_view sequence) { out.append(sequence); });
}

std::string utf8FromUtf16(std::u16string_view units) { return text::utf8FromUtf16(units, 0xFFFD); }

std::u16string utf16FromUtf8(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    if (!decodeUtf8(bytes, i, c)) c = 0xFFFD;
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

std::u16string takeCompleteUtf8(std::string& bytes) {
  // The last lead byte starts a cut sequence when fewer bytes than it announces follow it.
  std::size_t end = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
    if (length > back) end = bytes.size() - back;
    break;
  }
  std::u16string units = utf16FromUtf8(std::string_view(bytes.data(), end));
  bytes.erase(0, end);
  return units;
}

}  // namespace vkt::tools
