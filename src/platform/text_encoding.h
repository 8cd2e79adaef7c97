#pragma once

#include <string>
#include <string_view>

namespace vkt::platform {

// Encodes 16-bit text for the standard streams and for narrow fields: UTF-8 on POSIX, the
// ANSI code page on Windows. A character that cannot be represented (on Windows one outside
// the code page, anywhere a lone surrogate) becomes "?". Never fails.
std::string encodeWide(std::u16string_view text);

}  // namespace vkt::platform
