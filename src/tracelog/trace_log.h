#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vkt {

// How much detail the trace log keeps; a higher value means more.
enum class TraceLevel : std::int32_t {
  Error = 0,
  Info = 1,
  Verbose = 2,
};

// Leveled, time-stamped entries on standard error for whoever reads the test's output; the
// harness never parses them. The level comes once per process from "VKT-SDK-config.ini" in
// the installation folder.
class TraceLog {
 public:
  // True when the configured level is at least the given one; Error is always enabled.
  static bool isEnabled(TraceLevel level);

  // Writes one entry "<level name>: <time stamp>: <text>" and a line end, in one write and
  // one flush. It does not test the level: callers ask isEnabled first. The text is written
  // unchanged (never used as a format) and usually ends in a line end of its own.
  static void write(TraceLevel level, std::string_view text);

  // The configured level. The first call reads the configuration, once per process even
  // when several threads ask at once; a read that fails leaves Info and is not retried.
  // Only a regular file of at most kConfigurationSizeLimit bytes is read: anything else (a
  // FIFO, a device, a larger file) leaves Info.
  static TraceLevel configuredLevel();
  static constexpr std::size_t kConfigurationSizeLimit = 64 * 1024;

  // The folder named by the InstallPath setting; empty when there is none.
  static std::filesystem::path installFolder();

  // The local time as day of the year and time of day, "046-14:03:07"; empty when it
  // cannot be formatted.
  static std::string timeStamp();

  // The steps of the above, visible for tests.

  // The time stamp of a moment given as seconds since 1970-01-01 00:00 UTC.
  static std::string timeStamp(std::int64_t secondsSinceEpoch);

  // The entry that write writes.
  static std::string formatEntry(TraceLevel level, std::string_view text);

  // The configuration file in the folder; a separator is put in when the folder does not end
  // in one, and an empty folder names the file in the current directory.
  static std::filesystem::path configurationPath(const std::filesystem::path& folder);

  // The level after reading a configuration text, starting from the given one: every
  // "LogLevel" token followed by "Error", "Info" or "Verbose" sets it, the last one winning.
  // A UTF-8 byte-order mark at the start is passed over.
  static TraceLevel levelFromConfiguration(std::string_view text, TraceLevel level);
};

}  // namespace vkt
