#pragma once

#include <string>

namespace vkt::localization {

// Debug mode's switch to translated output: loads the message file beside the program and
// turns translated output on for the locale, or ends the process when that cannot be done.
// Once it is on, a later call changes nothing: another locale or message file is left
// aside with a Warning in the trace log. Calls must not overlap (start-up holds its lock).
void activateLocalization(const std::string& programPath, const std::string& locale);

}  // namespace vkt::localization
