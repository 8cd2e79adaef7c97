#pragma once

#include <string_view>

namespace vkt::platform {

// Each call hands the whole text to the C runtime stream in one write and flushes it, so a
// line arrives whole and at once even when several threads report. Write errors (a closed
// pipe) are ignored: the test goes on and later lines are lost the same way.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

}  // namespace vkt::platform
