/*
 * Converts between system clock moments and UTC time stamp text, going through milliseconds since
 * 1970 in both directions.
 */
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

std::optional<std::chrono::system_clock::time_point> fromUtcTimestamp(const std::string& stamp) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  char zone = 0;
  // All seven fields must be read. %lf takes the seconds with any fraction, so "38" and "38.123"
  // both fit, and %c must then find the Z.
  if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c", &year, &month, &day, &hour, &minute, &second, &zone) != 7 ||
      zone != 'Z' || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  // Days since 1970 of the civil date (Howard Hinnant's days_from_civil), for any Gregorian year.
  const int y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, which keeps yearOfEra within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // The year starts in March, so a leap day comes last. April is month 1, and (153 * 1 + 2) / 5
  // gives the 31 days before it.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days. For 1970-01-01 the sum is 4 * 146097 + 135080 = 719468,
  // so the result is 0.
  const long long days = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
  // Adding 0.5 rounds to the nearest millisecond, since a fraction such as .123 has no exact
  // double.
  const auto milliseconds = static_cast<long long>((static_cast<double>(days * 86400 + hour * 3600 + minute * 60) + second) * 1000 + 0.5);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::milliseconds(milliseconds)));
}

}  // namespace vkt::tools
