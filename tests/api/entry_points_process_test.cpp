/*
 * Runs the exported functions in a separate driver process and compares what that process wrote,
 * and how it ended, with the expected text. A case lists its calls as strings of tab-separated
 * fields; the fixture hands them to the driver folder with the environment the parameter asks for
 * and gets back output, error text and exit code. The calls take effect in the order listed, so a
 * list finishes with an end call unless the case is about what follows one.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "driver_folder.h"
#include "platform_traits.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// Each case runs twice on Windows: through the import library (by name) and by ordinal.
class EntryPointsTest : public ::testing::TestWithParam<bool> {
 protected:
  // A false parameter leaves the environment empty, and the driver then goes through the import by
  // name.
  ProcessResult run(const std::vector<std::string>& calls) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (GetParam()) environment.emplace_back("VKT_DRIVER_BY_ORDINAL", "1");
    return folder_.run(kTestParameters, calls, environment);
  }
  // googletest builds a new fixture for each test, so two cases do not share this object.
  DriverFolder folder_;
};

TEST_P(EntryPointsTest, EveryLineKind) {
  const auto run = this->run({"percent\t50", "result\t0", "string\tcopying a.txt",
                              "error\tdisk full\t0x20", "debug", "end\t0"});
  EXPECT_EQ(run.out, platformLines("UpdatePercentage 50\n"
                                   "LogMessage 3 0 \"\" \"\" \"\"\n"
                                   "LogMessage 3 256 \"copying a.txt\" \"\" \"\"\n"
                                   "LogMessage 7 256 \"disk full\" \"\" \"0x20\"\n"
                                   "LogMessage 3 1 \"\" \"\" \"\"\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_P(EntryPointsTest, NumbersAtTheirLimits) {
  // A negative result is written as its unsigned 32-bit value: -1 comes out as 4294967295 and
  // -2147483648 as 2147483648. Percentages above 100 are passed on, neither clamped nor refused.
  const auto run = this->run({"result\t-1", "result\t2147483647", "result\t-2147483648",
                              "percent\t0", "percent\t100", "percent\t101", "percent\t255",
                              "end\t3"});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 4294967295 \"\" \"\" \"\"\n"
                                   "LogMessage 3 2147483647 \"\" \"\" \"\"\n"
                                   "LogMessage 3 2147483648 \"\" \"\" \"\"\n"
                                   "UpdatePercentage 0\n"
                                   "UpdatePercentage 100\n"
                                   "UpdatePercentage 101\n"
                                   "UpdatePercentage 255\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.exitCode, observedExitStatus(3));
}

TEST_P(EntryPointsTest, TextsAreWrittenUnchanged) {
  // The escapes belong to the call list: a backslash and an n arrive as a line end, a doubled
  // backslash as a single one. Quotes and percent signs are expected back exactly as they went in.
  const auto run = this->run({"string", "string\tsay \"hi\"", "string\tline one\\nline two",
                              "error\t%s %d\t\\\\share", "string\t\xC3\xA9t\xC3\xA9", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 256 \"\" \"\" \"\"\n"
                                   "LogMessage 3 256 \"say \"hi\"\" \"\" \"\"\n"
                                   "LogMessage 3 256 \"line one\nline two\" \"\" \"\"\n"
                                   "LogMessage 7 256 \"%s %d\" \"\" \"\\share\"\n"
                                   "LogMessage 3 256 \"\xC3\xA9t\xC3\xA9\" \"\" \"\"\n"
                                   "EndOfTest\n"));
}

// Around the size a line is built in on the stack, and far beyond it, in every text.
TEST_P(EntryPointsTest, LongTextsAreWrittenWhole) {
  std::vector<std::string> calls;
  std::string expected;
  // An error line holds the text twice and 26 other characters, its line end counted as one, so
  // the last length makes a line of 140026.
  for (std::size_t length : {430, 455, 456, 457, 463, 464, 511, 512, 4096, 70000}) {
    const std::string text(length, 'x');
    calls.push_back("string\t" + text);
    calls.push_back("error\t" + text + "\t" + text);
    expected += "LogMessage 3 256 \"" + text + "\" \"\" \"\"\n";
    expected += "LogMessage 7 256 \"" + text + "\" \"\" \"" + text + "\"\n";
  }
  calls.push_back("end\t0");
  const auto run = this->run(calls);
  EXPECT_EQ(run.out, platformLines(expected + "EndOfTest\n"));
  EXPECT_EQ(run.exitCode, 0);
}

TEST_P(EntryPointsTest, NullTextsAreEmpty) {
  const auto run = this->run({"string-null", "error-null", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 256 \"\" \"\" \"\"\n"
                                   "LogMessage 7 256 \"\" \"\" \"\"\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.exitCode, 0);
}

TEST_P(EntryPointsTest, EndTestRunsTheExecutablesExitHandlersAndKeepsTheCode) {
  // These codes fit in the eight bits that a POSIX exit status keeps, so they can be compared
  // directly.
  for (int code : {0, 1, 7, 255}) {
    SCOPED_TRACE(code);
    // The call listed after the end must leave no line, because VKT_EndTest does not return.
    const auto run = this->run({"atexit", "string\tbefore", "end\t" + std::to_string(code),
                                "string\tafter"});
    EXPECT_EQ(run.out, platformLines("LogMessage 3 256 \"before\" \"\" \"\"\nEndOfTest\n"));
    EXPECT_EQ(run.err, platformLines("driver: exit handler ran\n"));
    EXPECT_EQ(run.exitCode, code);
  }
}

TEST_P(EntryPointsTest, EntryPointsWorkWithoutTheCommandLineCall) {
  // Goes to the folder directly, since it needs empty parameters and an environment variable of
  // its own.
  const auto run = folder_.run({}, {"string\tx", "end\t0"}, {{"VKT_DRIVER_NO_STARTUP", "1"}});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 256 \"x\" \"\" \"\"\nEndOfTest\n"));
}

TEST_P(EntryPointsTest, LinesFromManyThreadsArriveWhole) {
  constexpr int kThreads = 8, kLines = 2000;
  const auto run = this->run({"threads\t" + std::to_string(kThreads) + "\t" + std::to_string(kLines),
                              "end\t0"});
  ASSERT_EQ(run.exitCode, 0);
  std::istringstream lines(run.out);
  std::map<int, int> nextLine;
  std::string line;
  int count = 0;
  // getline removes just the newline, so whatever platformLines puts before it, such as a carriage
  // return, is still on the line and has to be part of the comparison.
  const std::string lineEnd = platformLines("\n").substr(0, platformLines("\n").size() - 1);
  while (std::getline(lines, line)) {
    if (line == "EndOfTest" + lineEnd) break;
    int thread = -1, index = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "LogMessage 3 256 \"thread %d line %d", &thread, &index), 2)
        << line;
    // sscanf stops caring after the second number; rebuilding the whole line also catches a
    // damaged or mixed-in tail.
    ASSERT_EQ(line, "LogMessage 3 256 \"thread " + std::to_string(thread) + " line " +
                        std::to_string(index) + "\" \"\" \"\"" + lineEnd);
    // A thread's entry starts at 0 when it is first looked up, so a lost, repeated or swapped line
    // shows as a wrong index.
    EXPECT_EQ(index, nextLine[thread]++) << "lines of one thread keep their order";
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(nextLine.size(), static_cast<size_t>(kThreads));
}

// The generated names become part of the test names, so they must differ from each other.
INSTANTIATE_TEST_SUITE_P(Exports, EntryPointsTest,
                         ::testing::ValuesIn(kPlatform.exportsByOrdinal ? std::vector<bool>{false, true}
                                                                        : std::vector<bool>{false}),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "ByOrdinal" : "ByName"; });

}  // namespace
}  // namespace vkt::test
