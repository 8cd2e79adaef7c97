/*
 * Saves TZ, overrides it and calls tzset; destruction restores the saved value, or unsets TZ, then
 * calls tzset again.
 */
#include "time_zone.h"

#include <cstdlib>
#include <ctime>

namespace vkt::test {

PinnedTimeZone::PinnedTimeZone(const char* zone) {
  if (const char* current = std::getenv("TZ")) saved_ = current;
  setenv("TZ", zone, 1);
  tzset();
}

PinnedTimeZone::~PinnedTimeZone() {
  if (saved_) setenv("TZ", saved_->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace vkt::test
