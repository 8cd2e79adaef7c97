/*
 * Decodes text bytes of a named code page into UTF-8 and rewrites UTF-8 text so that control
 * characters show as escapes. A decoder comes only from a lookup by name: UTF-8 and Windows-1252
 * are handled here, and any other name needs a converter that the system can open. The decoding
 * overload with a scratch buffer first scans for plain ASCII and falls back on the copying
 * overload.
 */
#include "tools/common/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/platform/code_page.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes Windows leaves undefined map to the C1
// controls of the same value, as MultiByteToWideChar maps them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Changes ASCII letters only, so the result does not depend on the C locale as std::toupper would.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::optional<TextDecoder> TextDecoder::named(const std::string& given) {
  const std::string name = upper(given);
  if (name == "UTF-8" || name == "UTF8" || name == "65001") return TextDecoder(Kind::Utf8, nullptr);
  if (name == "1252" || name == "CP1252" || name == "WINDOWS-1252") return TextDecoder(Kind::Windows1252, nullptr);
  // The converter gets the name as the caller spelled it, not the upper-cased copy.
  std::shared_ptr<CodePageConverter> system = CodePageConverter::open(given);
  if (!system) return std::nullopt;
  return TextDecoder(Kind::System, std::move(system));
}

std::string TextDecoder::wineCodePageFor(const std::string& locale) {
  struct Language { const char* prefix; const char* codePage; };
  // The first match wins, so zh_CN and zh_SG must stand before the plain zh: zh_TW passes both and
  // ends at 950.
  static const Language kLanguages[] = {
      {"ja", "932"}, {"zh_CN", "936"}, {"zh_SG", "936"}, {"zh", "950"}, {"ko", "949"}, {"th", "874"},
      {"ru", "1251"}, {"uk", "1251"}, {"bg", "1251"}, {"be", "1251"}, {"mk", "1251"}, {"sr", "1251"},
      {"pl", "1250"}, {"cs", "1250"}, {"sk", "1250"}, {"hu", "1250"}, {"ro", "1250"}, {"hr", "1250"},
      {"sl", "1250"}, {"el", "1253"}, {"tr", "1254"}, {"he", "1255"}, {"ar", "1256"}, {"lt", "1257"},
      {"lv", "1257"}, {"et", "1257"}, {"vi", "1258"},
  };
  for (const auto& language : kLanguages) {
    const std::size_t length = std::strlen(language.prefix);
    // The prefix must be the whole language part: "ja_JP.UTF-8" and "ja" give 932, while "jav"
    // falls through to 1252. A locale shorter than the prefix compares unequal, so the index is
    // never past the end.
    if (locale.compare(0, length, language.prefix) == 0 &&
        (locale.size() == length || locale[length] == '_' || locale[length] == '.'))
      return language.codePage;
  }
  return "1252";
}

std::string TextDecoder::toUtf8(std::string_view bytes) const {
  switch (kind_) {
    case Kind::Utf8: return validUtf8(bytes);
    case Kind::Windows1252: {
      std::string out;
      out.reserve(bytes.size());
      for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F need the table: 0x80 takes entry 0, U+20AC. From 0xA0 up the byte
        // equals its code point, so 0xE9 becomes U+00E9.
        if (byte < 0x80) out += c;
        else if (byte < 0xA0) appendUtf8(out, kWindows1252High[byte - 0x80]);
        else appendUtf8(out, byte);
      }
      return out;
    }
    case Kind::System: break;
  }
  // Only the System kind gets here, and named() builds that kind only with a converter that is not
  // null.
  return system_->toUtf8(bytes);
}

std::string_view TextDecoder::toUtf8(std::string_view bytes, std::string& scratch) const {
  bool ascii = true;
  std::size_t i = 0;
  // Eight bytes at a time: this is asked of every text of every line a report writes.
  for (std::uint64_t word; ascii && i + sizeof word <= bytes.size(); i += sizeof word) {
    // memcpy reads the word without requiring the text to be aligned for a 64-bit load.
    std::memcpy(&word, bytes.data() + i, sizeof word);
    // The mask picks the top bit of each of the eight bytes, so the test works in either byte
    // order.
    ascii = (word & 0x8080808080808080u) == 0;
  }
  // Checks the last bytes, at most seven, that do not fill a word.
  for (; ascii && i < bytes.size(); ++i) ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
  // Another code page's converter may read even ASCII bytes as other characters.
  if (ascii && kind_ != Kind::System) return bytes;
  // The returned view now points into scratch, so it holds only until scratch is changed or
  // destroyed.
  scratch = toUtf8(bytes);
  return scratch;
}

std::string terminalSafe(std::string_view utf8) {
  return rewriteUtf8(utf8, [](std::string& out, char32_t c, std::string_view sequence) {
    char escaped[8];
    // Line feeds and tabs are escaped as well, so a line feed comes out as \x0A and the result
    // stays on one line.
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      out += escaped;
    } else if (c >= 0x80 && c < 0xA0) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(sequence);
    }
  });
}

}  // namespace vkt::tools
