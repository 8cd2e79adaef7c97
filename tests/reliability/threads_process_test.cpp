// Many threads reporting at once: every line arrives whole, none is lost or doubled.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

constexpr int kThreads = 16;
constexpr int kLinesPerThread = 10000;

using LineCounts = std::map<std::string, int>;

// The lines of the driver's "threads-all" call, each as a reader of the stream sees it
// (without its final line feed).
LineCounts expectedThreadLines(int threads, int lines) {
  LineCounts expected;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < lines; ++i) {
      const std::string thread = std::to_string(t), index = std::to_string(i);
      std::string line;
      switch (i % 5) {
        case 0: line = "LogMessage 3 " + std::to_string(t * 100000 + i) + " \"\" \"\" \"\""; break;
        case 1: line = "LogMessage 3 256 \"" + thread + " " + index + "\" \"\" \"\""; break;
        case 2: line = "LogMessage 7 256 \"" + thread + "\" \"\" \"" + index + "\""; break;
        case 3: line = "LogMessage 3 1 \"\" \"\" \"\""; break;
        default: line = "UpdatePercentage " + thread; break;
      }
      ++expected[line];
    }
  }
  ++expected["EndOfTest"];
  return expected;
}

LineCounts observedLines(const std::string& out, const std::string& lineEnd = platformLines("\n")) {
  LineCounts observed;
  size_t start = 0;
  for (size_t end; (end = out.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size())
    ++observed[out.substr(start, end - start)];
  if (start != out.size()) ++observed["(unterminated) " + out.substr(start)];
  return observed;
}

// Reports at most a few differences; the whole maps would be unreadable.
void expectSameLines(const LineCounts& expected, const LineCounts& observed) {
  int reported = 0;
  for (const auto& [line, count] : observed) {
    const auto found = expected.find(line);
    const int want = found == expected.end() ? 0 : found->second;
    if (count != want && reported++ < 5) ADD_FAILURE() << "line \"" << line << "\": " << count << " times, expected " << want;
  }
  for (const auto& [line, count] : expected) {
    if (!observed.count(line) && reported++ < 5) ADD_FAILURE() << "line \"" << line << "\" missing, expected " << count;
  }
  EXPECT_EQ(reported, 0) << "lines that differ";
}

// The translated form of the same lines, with a message file that holds the results of even
// threads only: an odd thread's result goes out plain, after its trace entry on standard error.
LineCounts expectedTranslatedLines(int threads, int lines) {
  LineCounts expected;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < lines; ++i) {
      const std::string thread = std::to_string(t), index = std::to_string(i);
      const std::string result = std::to_string(t * 100000 + i);
      std::string line;
      switch (i % 5) {
        case 0:
          line = t % 2 == 0 ? "LogMessage Subtests Result " + result + " \"\" \"\""
                            : "LogMessage 3 " + result + " \"\" \"\" \"\"";
          break;
        case 1: line = "LogMessage Subtests Text " + thread + " " + index + " \"\" \"\""; break;
        case 2: line = "LogMessage DeviceErrors Text " + thread + " \"\" \"" + index + "\""; break;
        case 3: line = "LogMessage Subtests Debug line \"\" \"\""; break;
        default: line = "UpdatePercentage " + thread; break;
      }
      ++expected[line];
    }
  }
  ++expected["EndOfTest"];
  return expected;
}

std::string messageFile(int threads, int lines) {
  std::string text = "[en_US]\n1=Debug line\n256=Text %s\n";
  for (int t = 0; t < threads; t += 2) {
    for (int i = 0; i < lines; i += 5) text += std::to_string(t * 100000 + i) + "=Result " + std::to_string(t * 100000 + i) + "\n";
  }
  return messageFileBytes(text);
}

// The trace entries of the missing results, each "Error: <time stamp>: <text>" and an empty
// line (the text ends in a line end of its own); the time stamp is replaced by "T" so that
// entries compare.
LineCounts expectedTraceLines(int threads, int lines) {
  LineCounts expected;
  for (int t = 1; t < threads; t += 2) {
    for (int i = 0; i < lines; i += 5) {
      ++expected["Error: T: msgID not found in localization file: " + std::to_string(t * 100000 + i)];
      ++expected[""];
    }
  }
  return expected;
}

LineCounts withoutTimeStamps(const LineCounts& lines) {
  constexpr size_t kStampLength = 12;  // day of the year and time of day, "046-14:03:07"
  LineCounts result;
  for (const auto& [line, count] : lines) {
    const bool stamped = line.rfind("Error: ", 0) == 0 && line.size() > 7 + kStampLength &&
                         line.compare(7 + kStampLength, 2, ": ") == 0;
    result[stamped ? "Error: T" + line.substr(7 + kStampLength) : line] += count;
  }
  return result;
}

TEST(Threads, EveryEntryPointFromSixteenThreads) {
  DriverFolder folder;
  const auto run = folder.run(kTestParameters, {"threads-all\t" + std::to_string(kThreads) + "\t" +
                                                    std::to_string(kLinesPerThread),
                                                "end\t0"});
  expectSameLines(expectedThreadLines(kThreads, kLinesPerThread), observedLines(run.out));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Threads, TranslatedLinesAndTraceEntriesFromSixteenThreads) {
  DriverFolder folder;
  folder.writeFile("probe.msg", messageFile(kThreads, kLinesPerThread));
  auto arguments = kTestParameters;
  arguments.push_back("-debug=true");
  const auto run = folder.run(arguments, {"threads-all\t" + std::to_string(kThreads) + "\t" +
                                              std::to_string(kLinesPerThread),
                                          "end\t0"});
  expectSameLines(expectedTranslatedLines(kThreads, kLinesPerThread), observedLines(run.out));
  expectSameLines(expectedTraceLines(kThreads, kLinesPerThread), withoutTimeStamps(observedLines(run.err)));
  EXPECT_EQ(run.exitCode, 0);
}

// How many lines start with the prefix.
int linesStartingWith(const LineCounts& lines, const std::string& prefix) {
  int count = 0;
  for (const auto& [line, times] : lines) count += line.rfind(prefix, 0) == 0 ? times : 0;
  return count;
}

// A test that switched its standard output to binary writes lines of its own with fwrite while
// eight threads log: none of its bytes gains a CR, and the library's lines end in a bare LF too.
// Each thread logs "thread T line 0", "thread T line 1"... for as long as the test writes.
TEST(Threads, TheTestsOwnBinaryOutputBesideEightThreadsGainsNoCarriageReturn) {
  constexpr int kLoggingThreads = 8;
  constexpr int kOwnLines = 50000;
  DriverFolder folder;
  const auto run = folder.run(kTestParameters, {"binary-stdout",
                                                "own-fwrite-beside\t" + std::to_string(kLoggingThreads) + "\t" +
                                                    std::to_string(kOwnLines),
                                                "end\t0"});
  const LineCounts observed = observedLines(run.out, "\n");
  LineCounts expected;
  for (int i = 0; i < kOwnLines; ++i) ++expected["own " + std::to_string(i)];
  for (int t = 0; t < kLoggingThreads; ++t) {
    const std::string prefix = "LogMessage 3 256 \"thread " + std::to_string(t) + " line ";
    const int lines = linesStartingWith(observed, prefix);
    EXPECT_GT(lines, 0) << "thread " << t;
    for (int i = 0; i < lines; ++i) ++expected[prefix + std::to_string(i) + "\" \"\" \"\""];
  }
  ++expected["EndOfTest"];
  expectSameLines(expected, observed);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
