// The end of a test is the end of its output, and the test's own buffered output goes before
// the library's next line, in the form the platform's stream mode gives it: on every build.
// (Rows that need a reader held back, to stop a line mid-way, are in stdout_states_posix_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_folder.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> calls;
  std::string out;  // as the reader sees it
  int exitCode;
};

const std::string kBefore = "LogMessage 3 256 \"before\" \"\" \"\"\n";

TEST(EndOfOutput, WhatTheReaderGets) {
  const Case kCases[] = {
      {"an exit handler that logs writes nothing", {"string\tbefore", "atexit-log\tfrom the exit handler", "end\t5"},
       platformLines(kBefore + "EndOfTest\n"), 5},
      {"a second VKT_EndTest while the first one exits never returns",
       {"end-during-exit\t9", "end\t4"}, platformLines("EndOfTest\n"), 4},
      // The handler registered first would run last: it does not run. One registered after the
      // ending one runs before it, and what it left in the stream's buffer still goes out.
      {"a VKT_EndTest from an exit handler ends at once with the first call's code",
       {"atexit", "atexit-end\t7", "atexit-unflushed\tafter the end", "end\t4"},
       platformLines("EndOfTest\n") + "after the end", 4},
      {"the test's own unflushed bytes go first", {"own-unflushed\tmine ", "string\tbefore", "end\t0"},
       platformLines("mine " + kBefore + "EndOfTest\n"), 0},
      {"a stream the test switched to binary gets line feeds only", {"binary-stdout", "string\tbefore", "end\t0"},
       kBefore + "EndOfTest\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    const auto run = folder.run(kTestParameters, c.calls);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, observedExitStatus(c.exitCode));
  }
}

}  // namespace
}  // namespace vkt::test
