#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vkt::tools {

// A moment as UTC in ISO 8601 with milliseconds, "2027-01-02T21:51:38.123Z": the form of every
// time stamp in vkt-run's reports.
std::string utcTimestamp(std::chrono::system_clock::time_point moment);
// The moment of such a time stamp (milliseconds, or none, or more digits); none for another form.
std::optional<std::chrono::system_clock::time_point> fromUtcTimestamp(const std::string& stamp);

}  // namespace vkt::tools
