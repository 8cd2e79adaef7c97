#pragma once

#include <cstdint>
#include <string_view>

namespace vkt {

// How start-up ends the process when the test is not to run: the exit code, the stream and
// the text around the failure's own words. Every such ending is one of these.
struct StartupExit {
  int code;
  bool onStandardError;
  std::string_view before;
  std::string_view after;
};

// An informational option that needs a parameter not given.
inline constexpr StartupExit kMissingOptionParameterExit{4097, false, "Required parameter not found: ", "\n"};
// The catalog beside the program cannot be loaded.
inline constexpr StartupExit kCatalogExit{4098, true, "Error loading catalog file:\n\t", "\n"};
// Any other failure of start-up itself (out of memory and its kin, a non-boolean switch).
inline constexpr StartupExit kUnexpectedExit{4099, true, "Unexpected exception in parseDirectExeParameters(): ",
                                             "\n"};
// Debug mode is asked for and the message file cannot be loaded.
inline constexpr StartupExit kMessageFileExit{4100, true, "Error loading message file: ", "\n"};
// Debug mode is asked for a locale the message file has no section for.
inline constexpr StartupExit kLocaleExit{1, false, "Locale ", " not supported by the message localization file.\n"};

// A parameter every test run needs is missing: a TestFailed line with this code, a
// ServiceErrors LogMessage of this number, then EndOfTest and this exit code.
constexpr std::uint32_t kMissingParameterCode = 4097;
constexpr std::uint32_t kMissingParameterMessage = 10;
constexpr int kMissingParameterExitCode = 1;

}  // namespace vkt
