#include "platform/text_encoding.h"

#include "platform/windows_include.h"

namespace vkt::platform {

std::string encodeWideForCodePage(std::u16string_view text, unsigned codePage) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // No best-fit mapping: an unrepresentable character becomes the default "?", never a
  // look-alike that changes the meaning of the text. UTF-8 and UTF-7 represent every
  // character and accept no such flag (the call fails with ERROR_INVALID_FLAGS); a lone
  // surrogate there becomes U+FFFD.
  const bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
  const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(text.size(), '?');
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, wide, length, result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring decodeForCodePage(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  // No MB_ERR_INVALID_CHARS: one bad byte must not cost the whole text.
  const int units = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring result(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, result.data(), units);
  return result;
}

std::string encodeWide(std::u16string_view text) { return encodeWideForCodePage(text, GetACP()); }

}  // namespace vkt::platform
