#pragma once

#include <string>

#include "vkt/vkt.h"

namespace vkt::arguments {

// The value of one argument of the current test, as text, and where it came from.
struct ArgumentText {
  VKT_ArgumentStatus status;  // GIVEN or DEFAULT with its text; otherwise why there is none
  std::string text;
};

// The argument of this name of the test named by -subtest, in the command line that start-up
// kept: its value, or else its default in the catalog beside the program. The catalog is read
// by the first call after start-up, once for the process, and what it says of the test is kept;
// a catalog that cannot be read is NO_CATALOG from then on. Never throws on the content of the
// catalog or the command line; safe from any thread.
ArgumentText findCurrentTestArgument(const std::string& name);

}  // namespace vkt::arguments
