#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace vkt::test {
namespace {

// A test executable played by a shell script: "noisy" writes 30 strings, an error and 25 lines of
// standard error before it fails; the fail* tests fail with one error; the others pass.
const std::string kScript = kScriptedTestHead + R"(case $t in
  noisy) i=1; while [ $i -le 30 ]; do echo "LogMessage 3 256 \"step $i\" \"\" \"\""; i=$((i+1)); done
         i=1; while [ $i -le 25 ]; do echo "trace $i" >&2; i=$((i+1)); done
         echo 'LogMessage 7 256 "broken" "" ""'; echo EndOfTest; exit 1 ;;
  fail*) printf 'no line end' >&2; echo 'LogMessage 7 256 "broken" "" ""'; echo EndOfTest; exit 1 ;;
  *) echo 'UpdatePercentage 100'; echo EndOfTest ;;
esac
)";

std::string answerOf(const std::vector<std::string>& tests) {
  std::string answer = "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n";
  for (const auto& name : tests)
    answer += "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n";
  return answer + "</DIAGNOSTIC>\n";
}

class VktRunTerminal : public ::testing::Test {
 protected:
  void SetUp() override { writeProgram("", {"pass", "noisy", "fail1"}); }
  // The scripted program `FOLDER/fake` with these tests.
  void writeProgram(const std::string& folder, const std::vector<std::string>& tests) {
    std::filesystem::create_directories(folder_.path() / folder);
    folder_.writeFile(folder + "fake", kScript);
    folder_.writeFile(folder + "answer.txt", answerOf(tests));
    std::filesystem::permissions(folder_.path() / folder / "fake", std::filesystem::perms::owner_all);
  }
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  // vkt-run with its standard streams on a terminal of its own; the terminal's CR LF read as LF.
  ProcessResult onTerminal(const std::string& options, Environment environment) {
    environment.insert(environment.begin(), {"TERM", "xterm"});
    auto run = runTool("/usr/bin/script", {"-qfec", std::string(VKT_RUN) + " " + options, "/dev/null"}, dir(),
                       environment);
    run.out = std::regex_replace(run.out, std::regex("\r\n"), "\n");
    return run;
  }
  std::string dir() const { return folder_.path().string(); }

  DriverFolder folder_;
};

// Under auto, colour needs a terminal that takes escape sequences and no NO_COLOR that says
// otherwise; an empty NO_COLOR says nothing.
TEST_F(VktRunTerminal, ColourOnATerminalUnlessNoColorOrADumbOne) {
  struct Case {
    const char* what;
    const char* options;
    Environment environment;
    bool coloured;
  };
  const Case kCases[] = {
      {"auto", "", {}, true},
      {"NO_COLOR=1", "", {{"NO_COLOR", "1"}}, false},
      {"empty NO_COLOR", "", {{"NO_COLOR", ""}}, true},
      {"TERM=dumb", "", {{"TERM", "dumb"}}, false},
      {"never", "--color never", {}, false},
      {"always beside NO_COLOR", "--color always", {{"NO_COLOR", "1"}}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto run = onTerminal(std::string("--progress never -q ") + c.options + " --all ./fake", c.environment);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string failed = c.coloured ? "\x1b[31mfailed\x1b[0m" : "failed";
    const std::string passed = c.coloured ? "\x1b[32mpassed\x1b[0m" : "passed";
    // The test's standard error shares the terminal.
    std::string trace;
    for (int i = 1; i <= 25; ++i) trace += "trace " + std::to_string(i) + "\n";
    EXPECT_EQ(withoutTimes(run.out), trace + "no line end" +
                                         lines({
                                             "  noisy: " + failed + " (exit code 1): broken  <t>",
                                             "  fail1: " + failed + " (exit code 1): broken  <t>",
                                             "tests:           3: 1 " + passed + ", 2 " + failed,
                                             "verdict:         " + failed,
                                         }));
  }
}

// Of a failed test, the first and last five of its kept lines and the last ten lines of its
// standard error; nothing of a test that passed.
TEST_F(VktRunTerminal, OutputOnFailureIsBounded) {
  const auto run = vktRun({"--all", "--output-on-failure", "./fake"});
  EXPECT_EQ(run.exitCode, 1);
  std::vector<std::string> expected = {
      "vkt-run --all: ./fake",
      "  pass: passed  <t>",
      "  noisy: failed (exit code 1): broken  <t>",
  };
  for (int i = 1; i <= 5; ++i) expected.push_back("    line " + std::to_string(i) + ": string \"step " + std::to_string(i) + "\"");
  expected.push_back("    ... 21 more LogMessage and TestFailed line(s) not shown");
  for (int i = 27; i <= 30; ++i)
    expected.push_back("    line " + std::to_string(i) + ": string \"step " + std::to_string(i) + "\"");
  expected.push_back("    line 31: error  \"broken\"");
  // 9 lines of 8 bytes and 6 of 9 before the last ten.
  expected.push_back("    stderr: ... 126 earlier byte(s) not shown");
  for (int i = 16; i <= 25; ++i) expected.push_back("    stderr: trace " + std::to_string(i));
  expected.insert(expected.end(), {
                                      "  fail1: failed (exit code 1): broken  <t>",
                                      "    line 1: error  \"broken\"",
                                      "    stderr: no line end",
                                      "tests:           3: 1 passed, 2 failed",
                                      "run time:        <t>",
                                      "verdict:         failed",
                                  });
  EXPECT_EQ(withoutTimes(run.out), lines(expected));
}

// A suite of several programs: -q shows the heading of a program only above its failures.
TEST_F(VktRunTerminal, QuietShowsOnlyTheFailuresOfEachProgram) {
  writeProgram("good/", {"alpha", "beta"});
  folder_.writeFile("suite.txt", "./good/fake\n./fake\n");
  const auto run = vktRun({"--all", "--suite", "suite.txt", "-q", "--exclude", "noisy"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "fake@line2:",
                                       "  fail1@line2: failed (exit code 1): broken  <t>",
                                       "tests:           4: 3 passed, 1 failed",
                                       "verdict:         failed",
                                   }));
  EXPECT_EQ(run.err, "no line end");
}

// A control character, and a name longer than a file name may be, stay inside the folder.
TEST_F(VktRunTerminal, OutputDirNamesOfControlCharactersAndLongNames) {
  const std::string longName = std::string(199, 'x') + "\xc3\xa9" + "tail";  // é across the cut
  writeProgram("", {"tab\there", longName});
  const auto run = vktRun({"--all", "--output-dir", "out", "./fake"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / "out"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"tab_here", "tab_here.end", std::string(199, 'x'),
                                             std::string(199, 'x') + ".end"}));
  const auto replay = vktRun({"--replay", "out/tab_here", "-q"});
  EXPECT_EQ(replay.exitCode, 0);
  EXPECT_EQ(replay.out, "verdict:         passed\n");
}

}  // namespace
}  // namespace vkt::test
