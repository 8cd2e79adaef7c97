#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vkt::tools {

// The system's converter from one code page to UTF-8, opened once and used for every text in
// that code page. A byte or sequence with no character there becomes U+FFFD.
class CodePageConverter {
 public:
  // A code page given as a Windows number ("932") or, on POSIX, an iconv name too
  // ("SHIFT_JIS"); nothing when the system has no converter for it.
  static std::unique_ptr<CodePageConverter> open(const std::string& given);

  CodePageConverter() = default;
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;
  virtual ~CodePageConverter() = default;

  virtual std::string toUtf8(std::string_view bytes) = 0;
};

}  // namespace vkt::tools
