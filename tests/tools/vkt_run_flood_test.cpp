#include <gtest/gtest.h>

#include <regex>

#include "tool_runner.h"

namespace vkt::test {
namespace {

std::size_t countOf(const std::string& text, const std::regex& pattern) {
  return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                                std::sregex_iterator()));
}

// A test that writes without pause still ends on --timeout, and vkt-run keeps only the first
// and last 20 events of each kind however many arrive. (A liveness check: the figures for
// time and memory are in bench/run.)
TEST(VktRunFlood, ATimeoutEndsAFloodAndFewEventsAreKept) {
  DriverFolder folder;
  const auto run = runTool(VKT_RUN, {"--timeout", "2", "--json", "/dev/null", "yes", "LogMessage 3 256 \"x\" \"\" \"\""},
                           folder.path().string());
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_NE(run.out.find("ended by vkt-run: timeout: still running after 2.00 s\n"), std::string::npos) << run.out;
  EXPECT_EQ(countOf(run.out, std::regex("\n  line [0-9]+: string \"x\"")), 40u);
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  \\.\\.\\. [0-9]+ LogMessage and 0 TestFailed line\\(s\\) not shown")))
      << run.out;
}

// One endless line: cut at its bound, the summary stays small.
TEST(VktRunFlood, ALineWithoutEndIsCutAndTheTimeoutEndsIt) {
  DriverFolder folder;
  const auto run = runTool(VKT_RUN, {"--timeout", "2", "/bin/sh", "-c", "tr '\\0' x < /dev/zero"}, folder.path().string());
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_LT(run.out.size(), 10000u);
  EXPECT_TRUE(std::regex_search(run.out, std::regex("line of [0-9]+ bytes, longer than 1048576: cut"))) << run.out;
}

}  // namespace
}  // namespace vkt::test
