#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "tools/common/tool_command_line.h"

namespace vkt::tools {
namespace {

// What a tool's body holds; its end shows the body was unwound.
struct Held {
  bool* released;
  ~Held() { *released = true; }
};

// An exception that escapes a tool unwinds it, is said on standard error and gives the
// internal-error code.
TEST(RunGuarded, AnEscapingExceptionIsAnInternalError) {
  struct Case { const char* what; void (*thrower)(); const char* message; };
  const Case kCases[] = {
      {"std::exception", [] { throw std::runtime_error("no more handles"); }, "vkt-x: internal error: no more handles\n"},
      {"anything else", [] { throw 42; }, "vkt-x: internal error: an exception of unknown type\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::ostringstream err;
    std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
    bool released = false;
    const int exitCode = runGuarded("vkt-x", [&] {
      Held held{&released};
      c.thrower();
      return 0;
    });
    std::cerr.rdbuf(saved);
    EXPECT_EQ(exitCode, kExitInternalError);
    EXPECT_TRUE(released);
    EXPECT_EQ(err.str(), c.message);
  }
  EXPECT_EQ(runGuarded("vkt-x", [] { return 4; }), 4);
}

}  // namespace
}  // namespace vkt::tools
