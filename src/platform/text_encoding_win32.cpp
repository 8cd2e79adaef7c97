#include "platform/text_encoding.h"

#include "platform/windows_include.h"

namespace vkt::platform {

std::string encodeWide(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // No best-fit mapping: an unrepresentable character becomes the default "?", never a
  // look-alike that changes the meaning of the text.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                       nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, result.data(), size, nullptr,
                      nullptr);
  return result;
}

}  // namespace vkt::platform
