#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace vkt::platform {

// Seconds since 1970-01-01 00:00 UTC, in 64 bits on every platform, so that times after 2038
// are kept where the C library's time_t has 32 bits.
std::int64_t currentTime();

// The moment as local time in the current time zone, in a result of the caller's own: other
// threads' calls of localtime and gmtime, which share a buffer on some platforms, do not
// change it. Nothing when the moment cannot be converted.
std::optional<std::tm> localTime(std::int64_t secondsSinceEpoch);

}  // namespace vkt::platform
