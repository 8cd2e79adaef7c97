#pragma once

#include <optional>
#include <string>

namespace vkt::test {

// The process's time zone set from a POSIX TZ text such as "UTC0" while the object lives,
// then put back.
class PinnedTimeZone {
 public:
  explicit PinnedTimeZone(const char* zone);
  ~PinnedTimeZone();
  PinnedTimeZone(const PinnedTimeZone&) = delete;
  PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace vkt::test
