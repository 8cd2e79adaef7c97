#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/line_buffer.h"

namespace vkt {
struct MessageKey;
}

namespace vkt::localization {

class LocalizationFile;

// While translated output is on: writes a LogMessage line with its translated head (the
// category name and the message text, encoded for the output stream) and returns true.
// Writes nothing and returns false when translated output is off, or when the line cannot be
// translated (the caller then writes it plain).
bool writeTranslatedLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                               std::string_view thirdText);

// The process-wide state that activateLocalization sets once and nothing changes after; it
// lasts until the process ends, exit handlers included. Reading it takes no lock.
const LocalizationFile* activeLocalizationFile();
std::string_view activeLocale();
bool translatedOutput();

}  // namespace vkt::localization
