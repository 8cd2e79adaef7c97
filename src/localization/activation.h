#pragma once

#include <optional>
#include <string>

namespace vkt::localization {

// Why translated output could not be switched on; the caller decides how the process ends.
struct ActivationFailure {
  enum class Kind { MessageFileUnreadable, LocaleNotSupported };
  Kind kind;
  std::string detail;  // the loader's message, or the locale
};

// Debug mode's switch to translated output: loads the message file beside the program and
// turns translated output on for the locale, or tells why that cannot be done (nothing is
// written then). Once it is on, a later call changes nothing: another locale or message file
// is left aside with a Warning in the trace log. Calls must not overlap (start-up holds its
// lock).
std::optional<ActivationFailure> activateLocalization(const std::string& programPath, const std::string& locale);

}  // namespace vkt::localization
