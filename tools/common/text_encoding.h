#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vkt::tools {

class CodePageConverter;

// Turns a test's text bytes, in the code page it wrote them in, into UTF-8. Bytes that have no
// character in the code page become U+FFFD; on Windows, for a code page the system converts,
// what its converter gives them (932: its default character for a cut one).
class TextDecoder {
 public:
  // "UTF-8" (or 65001), a Windows code page number such as 1252 or 932, or on POSIX an iconv
  // name; nothing when the name is unknown here.
  static std::optional<TextDecoder> named(const std::string& name);
  // The ANSI code page wine derives from a POSIX locale name (LC_ALL, LC_CTYPE or LANG):
  // 1252 for C, POSIX, C.UTF-8 and the Western languages, 932 for Japanese, and so on.
  static std::string wineCodePageFor(const std::string& locale);

  std::string toUtf8(std::string_view bytes) const;
  // The same text without a copy where it is the bytes themselves (ASCII, for the code pages
  // decoded here); otherwise it is put in `scratch`, whose buffer the next call reuses.
  std::string_view toUtf8(std::string_view bytes, std::string& scratch) const;

 private:
  enum class Kind { Utf8, Windows1252, System };
  TextDecoder(Kind kind, std::shared_ptr<CodePageConverter> system) : kind_(kind), system_(std::move(system)) {}

  Kind kind_;
  // Copies share one converter: the tools convert on one thread only (vkt-run serves all its
  // tests from one loop).
  std::shared_ptr<CodePageConverter> system_;
};

// Text safe to show on a terminal: C0 and C1 control characters and DEL written as \xHH
// (\u0085 for the C1 ones), everything else unchanged. The text must be UTF-8.
std::string terminalSafe(std::string_view utf8);

}  // namespace vkt::tools
