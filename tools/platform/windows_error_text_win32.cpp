/*
 * Asks FormatMessageW for the system's message, trims its tail and converts it from UTF-16 to
 * UTF-8.
 */
#include "tools/platform/windows_error_text.h"

#include "tools/text/text_utf8.h"

namespace vkt::tools {

std::string windowsErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure text stays null and the result is empty; otherwise the units are copied before
  // LocalFree releases the buffer.
  std::u16string units(text ? reinterpret_cast<const char16_t*>(text) : u"", text ? length : 0);
  if (text) LocalFree(text);
  while (!units.empty() && (units.back() == u'\n' || units.back() == u'\r' || units.back() == u'.' || units.back() == u' '))
    units.pop_back();
  return utf8FromUtf16(units);
}

}  // namespace vkt::tools
