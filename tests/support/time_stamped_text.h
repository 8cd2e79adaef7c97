#pragma once

#include <regex>
#include <string>

#include "process.h"

namespace vkt::test {

// A trace entry's time stamp as a regular expression: day of the year, then the time of day.
inline const char* const kTimeStampPattern = "[0-9]{3}-[0-9]{2}:[0-9]{2}:[0-9]{2}";

// Text that a regular expression matches literally.
inline std::string escapedForRegex(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// True when the stream text is `expected`, in the platform's line ends, where each "<TS>"
// stands for a trace time stamp.
inline bool matchesWithTimeStamps(const std::string& actual, const std::string& expected) {
  std::string pattern;
  std::size_t start = 0;
  for (std::size_t at; (at = expected.find("<TS>", start)) != std::string::npos; start = at + 4) {
    pattern += escapedForRegex(platformLines(expected.substr(start, at - start)));
    pattern += kTimeStampPattern;
  }
  pattern += escapedForRegex(platformLines(expected.substr(start)));
  return std::regex_match(actual, std::regex(pattern));
}

}  // namespace vkt::test
