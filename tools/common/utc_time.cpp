#include "tools/common/utc_time.h"

#include <cstdio>
#include <ctime>

#include "tools/platform/run_system.h"

namespace vkt::tools {

std::string utcTimestamp(std::chrono::system_clock::time_point moment) {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
  const std::tm utc = utcCalendar(static_cast<std::time_t>(sinceEpoch.count() / 1000));
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(sinceEpoch.count() % 1000));
  return text;
}

}  // namespace vkt::tools
