/*
 * Returns the text unchanged, as no code page is involved.
 */
#include "tool_traits.h"

namespace vkt::test {

std::string commandLineText(const std::string& utf8) { return utf8; }

}  // namespace vkt::test
