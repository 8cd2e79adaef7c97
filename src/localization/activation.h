#pragma once

#include <string>

namespace vkt::localization {

// Debug mode's switch to translated output: loads the message file beside the program and
// turns translated output on for the locale, or ends the process when that cannot be done.
void activateLocalization(const std::string& programPath, const std::string& locale);

}  // namespace vkt::localization
