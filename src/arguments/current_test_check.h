#pragma once

#include <cstdint>

namespace vkt::arguments {

// Checks the command line start-up kept against the catalog beside the program. Returns,
// writing nothing, when no argument breaks a rule; otherwise it ends the test as start-up ends
// it for a missing test parameter: a TestFailed line, a ServiceErrors LogMessage per violation
// (its number, 11 to 16, telling the rule; its parameter the finding), EndOfTest and exit
// code 1. A catalog that cannot be loaded ends it as start-up would (4098 and its text); a
// call before start-up ends it with 4099.
void checkCurrentTestArguments();

// A violation's TestFailed code, and the third text of its LogMessage lines.
constexpr std::uint32_t kArgumentViolationCode = 4101;
constexpr const char* kArgumentViolationCodeText = "0x1005";
constexpr int kArgumentViolationExitCode = 1;

}  // namespace vkt::arguments
