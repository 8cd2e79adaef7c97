#include "time_zone.h"

#include <cstdlib>
#include <ctime>

namespace vkt::test {

PinnedTimeZone::PinnedTimeZone(const char* zone) {
  if (const char* current = std::getenv("TZ")) saved_ = current;
  _putenv_s("TZ", zone);
  _tzset();
}

// An empty value removes the variable.
PinnedTimeZone::~PinnedTimeZone() {
  _putenv_s("TZ", saved_ ? saved_->c_str() : "");
  _tzset();
}

}  // namespace vkt::test
