#pragma once

#include <string_view>

namespace vkt {
struct MessageKey;
}

namespace vkt::localization {

// While translated output is on: writes a LogMessage line with its translated head (the
// category name and the message text, encoded for the output stream) and returns true.
// Writes nothing and returns false when translated output is off, or when the line cannot be
// translated (the caller then writes it plain). Translated output is switched on once by
// activateLocalization and stays on until the process ends, exit handlers included; finding
// out takes no lock.
bool writeTranslatedLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                               std::string_view thirdText);

}  // namespace vkt::localization
