// A line written in pieces can be torn apart by another writer and costs a system call per
// piece; an unbuffered or piecewise stream turns one line into ten. Every line must reach
// standard output in exactly one write call, plain and translated, from one thread or many.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "process.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// [en_US] with message 256, which every VKT_LogString line looks up.
std::string messageFile() {
  return messageFileBytes(u"[en_US]\r\n256=Checking %s\r\n");
}

struct Traced {
  ProcessResult run;
  int writesToStdout = 0;
  int lines = 0;
};

// Runs the probe under strace with these calls and counts the write-family calls on
// descriptor 1 of every thread, and the lines that arrived.
Traced traceProbe(const DriverFolder& folder, const std::vector<std::string>& arguments,
                  const std::string& calls) {
  folder.writeFile("calls.txt", calls);
  const std::string trace = (folder.path() / "trace.txt").string();
  std::vector<std::string> argv = {VKT_STRACE, "-f", "-qq", "-e", "signal=none",
                                   "-e", "trace=write,writev,pwrite64,pwritev,pwritev2",
                                   "-o", trace, folder.programPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessOptions options;
  options.workingDirectory = folder.path().string();
  options.environment = {{"VKT_DRIVER_CALLS", (folder.path() / "calls.txt").string()}};

  Traced traced;
  traced.run = runProcess(VKT_STRACE, argv, options);
  std::ifstream file(trace);
  const std::regex onStdout(R"(^(\d+ +)?(write|writev|pwrite64|pwritev2?)\(1,)");
  for (std::string line; std::getline(file, line);) {
    if (std::regex_search(line, onStdout)) ++traced.writesToStdout;
  }
  for (char c : traced.run.out) traced.lines += c == '\n';
  return traced;
}

struct Case {
  const char* name;
  bool translated;
  const char* calls;
  int lines;  // EndOfTest included
  const char* firstLine;
};

const Case kCases[] = {
    {"plain", false, "many\t10000\tline \nend\t0\n", 10001, "LogMessage 3 256 \"line 0\" \"\" \"\"\n"},
    {"translated", true, "many\t10000\tline \nend\t0\n", 10001, "LogMessage Subtests Checking line 0 \"\" \"\"\n"},
    {"plain, 8 threads", false, "threads\t8\t1250\nend\t0\n", 10001, nullptr},
    {"translated, 8 threads", true, "threads\t8\t1250\nend\t0\n", 10001, nullptr},
};

TEST(WriteCalls, OnePerLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    folder.writeFile("probe.msg", messageFile());
    std::vector<std::string> arguments = kTestParameters;
    if (c.translated) arguments.push_back("-debug=true");
    const Traced traced = traceProbe(folder, arguments, c.calls);
    ASSERT_EQ(traced.run.exitCode, 0) << traced.run.err;
    if (c.firstLine) {
      EXPECT_EQ(traced.run.out.substr(0, traced.run.out.find('\n') + 1), c.firstLine);
    }
    EXPECT_EQ(traced.lines, c.lines);
    EXPECT_EQ(traced.writesToStdout, c.lines);
  }
}

}  // namespace
}  // namespace vkt::test
