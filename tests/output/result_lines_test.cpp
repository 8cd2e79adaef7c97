#include <gtest/gtest.h>

#include "driver_folder.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// A plain LogMessage line's head: category and message number in decimal, then the parameter
// in quotes as it is, quotes inside it included.
TEST(PlainLogMessage, NumbersAndQuotedParameter) {
  DriverFolder folder;
  const auto run = folder.run(kTestParameters, {"result\t-1", "result\t0", "string\ta\"b", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 4294967295 \"\" \"\" \"\"\n"
                                   "LogMessage 3 0 \"\" \"\" \"\"\n"
                                   "LogMessage 3 256 \"a\"b\" \"\" \"\"\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
