#pragma once

#include <string>

#include "errors/vkt_exception.h"

namespace vkt::localization {

// A message file that cannot be loaded, or a message lookup that fails.
class LocalizationFileError : public VKTException {
 public:
  using VKTException::VKTException;
};

// Writes the text to the trace log at level Error (with a line end), then throws it as a
// LocalizationFileError.
[[noreturn]] void raiseLocalizationFileError(std::string text);

}  // namespace vkt::localization
