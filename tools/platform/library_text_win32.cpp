/*
 * Converts between UTF-8 and the ANSI code page by way of UTF-16. A path is tried under its own
 * name first and under its short name only if that loses a character. When both lose one, the
 * first result is returned.
 */
#include "tools/platform/library_text.h"

#include <filesystem>

#include "platform/text_encoding.h"
#include "platform/windows_include.h"

namespace vkt::tools {
namespace {

// The wide text in the ANSI code page; `lossy` tells whether a character had no form there.
// A UTF-8 code page takes no flags and reports no default character.
std::string inAnsiCodePage(const std::wstring& wide, bool& lossy) {
  const UINT codePage = GetACP();
  const bool utf8 = codePage == CP_UTF8;
  // Without this flag a character could silently become a similar one, and the path could name
  // another file.
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, nullptr,
                      utf8 ? nullptr : &usedDefault);
  lossy = usedDefault != FALSE;
  return narrow;
}

}  // namespace

std::string libraryPath(const std::string& path) {
  const std::wstring wide = std::filesystem::u8path(path).wstring();
  bool lossy = false;
  const std::string narrow = inAnsiCodePage(wide, lossy);
  if (!lossy) return narrow;
  std::wstring shortName(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetShortPathNameW(wide.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    if (length == 0) return narrow;
    // On success the length leaves out the terminating null; for a small buffer it is the size
    // needed, null included. So 300 for 260 grows the buffer, and 299 then fits and trims it.
    const bool fits = length < shortName.size();
    shortName.resize(length);
    if (fits) break;
  }
  const std::string shortNarrow = inAnsiCodePage(shortName, lossy);
  return lossy ? narrow : shortNarrow;
}

std::string fromLibraryText(const std::string& text) {
  return std::filesystem::path(platform::decodeForCodePage(text, CP_ACP)).u8string();
}

}  // namespace vkt::tools
