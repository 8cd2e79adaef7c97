#include "tracelog/trace_log.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>

#include "platform/file_reading.h"
#include "platform/local_time.h"
#include "platform/registry.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

constexpr std::array<std::string_view, 3> kLevelNames = {"Error", "Info", "Verbose"};
constexpr std::string_view kConfigurationFileName = "VKT-SDK-config.ini";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string levelName(TraceLevel level) {
  const auto index = static_cast<std::uint32_t>(level);
  // Every caller passes a named level; any other is written as its number.
  return index < kLevelNames.size() ? std::string(kLevelNames[index])
                                    : std::to_string(static_cast<std::int32_t>(level));
}

bool isSeparator(std::filesystem::path::value_type c) {
  return c == '/' || c == std::filesystem::path::preferred_separator;
}

TraceLevel readConfiguredLevel() {
  try {
    platform::InputFile file;
    if (!file.open(TraceLog::configurationPath(TraceLog::installFolder())))
      return TraceLevel::Info;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = file.read(buffer, sizeof buffer)) > 0;) {
      text.append(buffer, got);
      // A file this large is no configuration of ours; it is not read further.
      if (text.size() > TraceLog::kConfigurationSizeLimit) return TraceLevel::Info;
    }
    return TraceLog::levelFromConfiguration(text, TraceLevel::Info);
  } catch (...) {
    // A read error, out of memory and their kin: the configuration is optional, the
    // default stands.
    return TraceLevel::Info;
  }
}

}  // namespace

bool TraceLog::isEnabled(TraceLevel level) {
  return static_cast<std::int32_t>(configuredLevel()) >= static_cast<std::int32_t>(level);
}

void TraceLog::write(TraceLevel level, std::string_view text) {
  platform::writeStandardError(formatEntry(level, text));
}

TraceLevel TraceLog::configuredLevel() {
  // Initialised once, on the first call, whichever thread makes it.
  static const TraceLevel level = readConfiguredLevel();
  return level;
}

std::filesystem::path TraceLog::installFolder() {
  return platform::readInstallPath().value_or(std::filesystem::path());
}

std::string TraceLog::timeStamp() { return timeStamp(platform::currentTime()); }

std::string TraceLog::timeStamp(std::int64_t secondsSinceEpoch) {
  const std::optional<std::tm> local = platform::localTime(secondsSinceEpoch);
  char buffer[32];
  if (!local || std::strftime(buffer, sizeof buffer, "%j-%X", &*local) == 0) return {};
  return buffer;
}

std::string TraceLog::formatEntry(TraceLevel level, std::string_view text) {
  std::string entry = levelName(level);
  entry += ": ";
  entry += timeStamp();
  entry += ": ";
  entry += text;
  entry += '\n';
  return entry;
}

std::filesystem::path TraceLog::configurationPath(const std::filesystem::path& folder) {
  std::filesystem::path::string_type path = folder.native();
  if (!path.empty() && !isSeparator(path.back())) path += std::filesystem::path::preferred_separator;
  std::filesystem::path result(path);
  result += kConfigurationFileName;
  return result;
}

TraceLevel TraceLog::levelFromConfiguration(std::string_view text, TraceLevel level) {
  // Editors on Windows save a UTF-8 file with a byte-order mark; it is no part of a token.
  constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
    text.remove_prefix(kUtf8ByteOrderMark.size());
  bool valueFollows = false;
  for (std::size_t start = text.find_first_not_of(kWhiteSpace); start != std::string_view::npos;) {
    const std::size_t end = std::min(text.find_first_of(kWhiteSpace, start), text.size());
    const std::string_view token = text.substr(start, end - start);
    if (valueFollows) {
      // The value is consumed whatever it is; an unknown one changes nothing.
      for (std::size_t i = 0; i < kLevelNames.size(); ++i)
        if (token == kLevelNames[i]) level = static_cast<TraceLevel>(i);
      valueFollows = false;
    } else {
      valueFollows = token == "LogLevel";
    }
    start = text.find_first_not_of(kWhiteSpace, end);
  }
  return level;
}

}  // namespace vkt
