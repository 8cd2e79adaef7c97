/*
 * Converts UTF-8 to UTF-16 and from there to the ANSI code page.
 */
#include "tool_traits.h"

#include <filesystem>

#include "platform/windows_include.h"

namespace vkt::test {

std::string commandLineText(const std::string& utf8) {
  const std::wstring wide = std::filesystem::u8path(utf8).wstring();
  const int size = static_cast<int>(wide.size());
  // Only measures; given an explicit size, it counts no terminating null.
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace vkt::test
