#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/message_key.h"

namespace vkt {

// Writes one LogMessage line: plain, or with the translated head while translated output is on.
void writeLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                     std::string_view thirdText);

// Writes one TestFailed line; the code is written as its low 16 bits.
void writeTestFailed(std::uint32_t code, std::string_view text);

// Writes one UpdatePercentage line, the percentage in decimal (0 to 255, not clamped).
void writeUpdatePercentage(unsigned char percent);

// Writes EndOfTest as the last line of standard output and ends the process through the C
// runtime's orderly exit. Only the first call writes and exits: a later one from another
// thread waits for that end, and one from an exit handler run by that exit ends the process
// at once with the first call's code, through _Exit after flushing the C streams.
[[noreturn]] void endTest(int exitCode);

}  // namespace vkt
