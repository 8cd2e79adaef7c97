#include "platform/local_time.h"

namespace vkt::platform {

// The 64-bit functions by name: time_t and localtime have 32 bits in a 32-bit build.
std::int64_t currentTime() { return _time64(nullptr); }

std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch) {
  const __time64_t time = secondsSinceEpoch;
  std::tm local{};
  if (_localtime64_s(&local, &time) != 0) return std::nullopt;
  return local;
}

}  // namespace vkt::platform
