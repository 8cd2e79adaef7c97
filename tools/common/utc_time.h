#pragma once

#include <chrono>
#include <string>

namespace vkt::tools {

// A moment as UTC in ISO 8601 with milliseconds, "2027-01-02T21:51:38.123Z": the form of every
// time stamp in vkt-run's reports.
std::string utcTimestamp(std::chrono::system_clock::time_point moment);

}  // namespace vkt::tools
