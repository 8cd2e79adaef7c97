/*
 * Hands the text to utf8FromUtf16, with "?" for lone surrogates.
 */
#include "platform/text_encoding.h"

#include "text/utf8.h"

namespace vkt::platform {

std::string encodeWide(std::u16string_view units) { return text::utf8FromUtf16(units, '?'); }

}  // namespace vkt::platform
