#pragma once

#include <string>
#include <string_view>

namespace vkt::platform {

// Encodes 16-bit text for the standard streams and for narrow fields: UTF-8 on POSIX, the
// ANSI code page on Windows. A character that cannot be represented (on Windows one outside
// the code page, anywhere a lone surrogate) becomes "?". Never fails.
std::string encodeWide(std::u16string_view text);

// Windows only: the same for a given code page; encodeWide passes the process's ANSI code
// page (GetACP), which may be UTF-8 (65001).
std::string encodeWideForCodePage(std::u16string_view text, unsigned codePage);

// Windows only: the other way, bytes in a code page (0 for the ANSI one) as UTF-16 text. A
// byte with no character there becomes U+FFFD or the code page's own default character, the
// rest of the text kept. Empty when the system cannot convert from that code page at all.
std::wstring decodeForCodePage(std::string_view bytes, unsigned codePage);

}  // namespace vkt::platform
