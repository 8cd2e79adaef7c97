#include <string>

#include "code_page.h"
#include "platform/text_encoding.h"
#include "platform/windows_include.h"
#include "text_utf8.h"

namespace vkt::tools {

std::optional<std::string> systemCodePageName(const std::string& given) {
  if (given.empty() || given.size() > 5 || given.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  if (!IsValidCodePage(static_cast<UINT>(std::stoul(given)))) return std::nullopt;
  return given;
}

// A code page the system cannot convert from leaves the bytes as they are, made valid UTF-8.
std::string utf8FromCodePage(const std::string& systemName, std::string_view bytes) {
  if (bytes.empty()) return "";
  const std::wstring wide = platform::decodeForCodePage(bytes, static_cast<UINT>(std::stoul(systemName)));
  if (wide.empty()) return validUtf8(bytes);
  return utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

}  // namespace vkt::tools
