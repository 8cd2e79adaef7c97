#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vkt {

// The RecordType values of CIM_DiagnosticRecord; a LogMessage line carries one of them.
enum class MessageCategory : std::int32_t {
  Unknown = 0,
  Other = 1,
  Results = 2,
  Subtests = 3,
  Actions = 4,
  Warnings = 5,
  Status = 6,
  DeviceErrors = 7,
  ServiceErrors = 8,
  SettingData = 9,
  Statistics = 10,
  HardwareConfiguration = 11,
  SoftwareConfiguration = 12,
  References = 13,
  Debug = 14,
};

// The category's name; "Invalid" for every value outside 0 to 14, negative ones included.
std::string_view categoryName(std::int32_t category);

// Writes one LogMessage line: plain, or with the translated head while translated output is on.
void writeLogMessage(std::int32_t category, std::uint32_t messageNumber, std::string_view parameter,
                     std::string_view secondText, std::string_view thirdText);

// Writes one TestFailed line; the code is written as its low 16 bits.
void writeTestFailed(std::uint32_t code, std::string_view text);

// Writes EndOfTest as the last line of standard output and ends the process through the C
// runtime's orderly exit. Only the first call ends it: a later one from another thread never
// returns, and one from an exit handler run by that ending returns at once.
void endTest(int exitCode);

// The plain head of a LogMessage line: category, message number and quoted parameter, each
// followed by a space.
std::string plainLogMessageHead(std::int32_t category, std::uint32_t messageNumber,
                                std::string_view parameter);

}  // namespace vkt
