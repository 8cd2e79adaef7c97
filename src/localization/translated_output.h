#pragma once

#include <string_view>

namespace vkt {
struct MessageKey;
}

namespace vkt::localization {

// While translated output is on: writes a LogMessage line with its translated head (the
// category name and the message text, encoded for the output stream) and returns true.
// Writes nothing and returns false when translated output is off, or when the line cannot be
// translated (the caller then writes it plain).
bool writeTranslatedLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                               std::string_view thirdText);

// Whether activateLocalization has switched translated output on: set once, never changed
// after, and kept until the process ends, exit handlers included. Reading it takes no lock.
bool translatedOutput();

}  // namespace vkt::localization
