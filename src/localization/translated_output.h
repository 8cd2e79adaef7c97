#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/line_buffer.h"

namespace vkt::localization {

class LocalizationFile;

// While translated output is on: appends the head of a LogMessage line (category name, a
// space, the message text, a space), encoded for the output stream, and returns true. Appends
// nothing and returns false when translated output is off, or when the line cannot be
// translated (the caller then writes the plain head).
bool appendTranslatedHead(LineBuffer& line, std::int32_t category, std::uint32_t messageNumber,
                          std::string_view parameter);

// The process-wide state that activateLocalization sets once and nothing changes after; it
// lasts until the process ends, exit handlers included. Reading it takes no lock.
const LocalizationFile* activeLocalizationFile();
std::string_view activeLocale();
bool translatedOutput();

// The exit code when debug mode is asked for and the message file cannot be loaded.
constexpr int kMessageFileExitCode = 4100;

}  // namespace vkt::localization
