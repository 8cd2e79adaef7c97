#include "platform/local_time.h"

namespace vkt::platform {

std::int64_t currentTime() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch) {
  // localtime_r, unlike localtime, need not read TZ; it is read once, on the first call, so a
  // zone set before then is the one used.
  static const bool zoneRead = (tzset(), true);
  static_cast<void>(zoneRead);
  const auto time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (static_cast<std::int64_t>(time) != secondsSinceEpoch || !localtime_r(&time, &local)) return std::nullopt;
  return local;
}

}  // namespace vkt::platform
