#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vkt::tools {

// The system converter's name for a code page given as a Windows number ("932") or, on POSIX,
// an iconv name too ("SHIFT_JIS"); nothing when the system has no converter for it.
std::optional<std::string> systemCodePageName(const std::string& given);

// The bytes in that code page (a name systemCodePageName gave) as UTF-8; a byte or sequence
// with no character there becomes U+FFFD.
std::string utf8FromCodePage(const std::string& systemName, std::string_view bytes);

}  // namespace vkt::tools
