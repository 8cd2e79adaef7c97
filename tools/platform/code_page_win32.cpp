#include <string>

#include "code_page.h"
#include "platform/windows_include.h"
#include "text_utf8.h"

namespace vkt::tools {

std::optional<std::string> systemCodePageName(const std::string& given) {
  if (given.empty() || given.size() > 5 || given.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  if (!IsValidCodePage(static_cast<UINT>(std::stoul(given)))) return std::nullopt;
  return given;
}

// Without MB_ERR_INVALID_CHARS the system puts U+FFFD (or the code page's own default
// character) where a byte has no character.
std::string utf8FromCodePage(const std::string& systemName, std::string_view bytes) {
  if (bytes.empty()) return "";
  const auto codePage = static_cast<UINT>(std::stoul(systemName));
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return validUtf8(bytes);
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length);
  return utf8FromUtf16(wide);
}

}  // namespace vkt::tools
