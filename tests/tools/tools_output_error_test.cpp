#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

const std::string kFixtures = VKT_TOOLS_FIXTURES;
const std::string kNoSpace = "No space left on device";

// A program that answers -catalog=true with one test, for --list.
const char* const kListed = "#!/bin/sh\n"
                            "printf '<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\\n"
                            "\\t<TEST Name=\"only\" FileName=\"fake\" Description=\"The one test\" >\\n"
                            "</TEST>\\n</DIAGNOSTIC>\\n'\n";

class ToolsOutputError : public VktRunTest {
 protected:
  void SetUp() override {
    std::ofstream(file("fake"), std::ios::binary) << kListed;
    std::filesystem::permissions(file("fake"), std::filesystem::perms::owner_all);
    // A warning, and the file is written all the same.
    std::ofstream(file("twice.txt"), std::ios::binary) << "[en_US]\n1=a\n[en_US]\n2=b\n";
  }
  // The tool with one of its standard streams on /dev/full, which takes no byte.
  ProcessResult runFull(const std::string& tool, const std::vector<std::string>& arguments, const char* stream) {
    std::vector<std::string> shell = {"-c", std::string("exec \"$0\" \"$@\" ") + stream + ">/dev/full", tool};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return runTool("/bin/sh", shell, dir());
  }
};

// Output that could not be written fails the tool: vkt-run turns 0 into 120 and keeps a failing
// test's code; vkt-check and vkt-msg exit with 1, their code for what they could not do. The
// message goes to standard error while that can take it; with the reason when the last write
// showed it (vkt-run's own output channel always keeps it; in the other tools an earlier flush
// lost the bytes, and stdio keeps no reason).
TEST_F(ToolsOutputError, OutputThatCannotBeWrittenFailsTheTool) {
  struct Case {
    const char* what;
    std::string tool;
    std::vector<std::string> arguments;
    const char* full;  // "" standard output, "2" standard error
    int fullExit;
    int exitCode;      // with both streams writable
    std::string message;
  };
  const std::string misspelt = kFixtures + "/lint/misspelt.catalog.xml";
  const Case kCases[] = {
      {"vkt-run --list --json -", VKT_RUN, {"--list", "--json", "-", "./fake"}, "", 120, 0,
       "vkt-run: cannot write standard output: " + kNoSpace + "\n"},
      {"vkt-run, a test that passes", VKT_RUN, {"/bin/sh", "-c", "echo EndOfTest"}, "", 120, 0,
       "vkt-run: cannot write standard output: " + kNoSpace + "\n"},
      {"vkt-run, a test that fails", VKT_RUN, {"/bin/sh", "-c", "echo EndOfTest; exit 4"}, "", 4, 4,
       "vkt-run: cannot write standard output: " + kNoSpace + "\n"},
      {"vkt-run, a note on standard error", VKT_RUN, {"--check-args", "/bin/echo", "-help=true"}, "2", 120, 0, ""},
      {"vkt-check --version", VKT_CHECK, {"--version"}, "", 1, 0, "vkt-check: cannot write standard output\n"},
      {"vkt-check, a catalog", VKT_CHECK, {"catalog", misspelt}, "", 1, 0,
       "vkt-check: cannot write standard output: " + kNoSpace + "\n"},
      {"vkt-check, a warning", VKT_CHECK, {"catalog", misspelt}, "2", 1, 0, ""},
      {"vkt-msg --help", VKT_MSG, {"--help"}, "", 1, 0, "vkt-msg: cannot write standard output: " + kNoSpace + "\n"},
      {"vkt-msg, a warning", VKT_MSG, {"twice.txt", "twice.msg"}, "2", 1, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto whole = runTool(c.tool, c.arguments, dir());
    EXPECT_EQ(whole.exitCode, c.exitCode) << whole.out << whole.err;
    const auto run = runFull(c.tool, c.arguments, c.full);
    EXPECT_EQ(run.exitCode, c.fullExit);
    if (std::string(c.full).empty()) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, whole.err + c.message);
    } else {
      EXPECT_EQ(withoutRunTime(run.out), withoutRunTime(whole.out));
      EXPECT_EQ(run.err, "");
    }
  }
}

// A report or record that cannot be written is said with its file and reason, and a run that
// passed exits with 120; the summary is whole.
TEST_F(ToolsOutputError, AReportThatCannotBeWrittenFailsThePassingRun) {
  // The end record's name is the transcript's with ".end": each of the two leads to the device.
  std::filesystem::create_symlink("/dev/full", file("full.raw"));
  std::filesystem::create_symlink("/dev/full", file("run.raw.end"));
  struct Case { std::vector<std::string> options; std::string message; };
  const Case kCases[] = {
      {{"--json", "/dev/full"}, "the JSON file /dev/full"},
      {{"--junit", "/dev/full"}, "the JUnit file /dev/full"},
      {{"--transcript", "full.raw"}, "the transcript file full.raw"},
      {{"--transcript", "run.raw"}, "the end record file run.raw.end"},
  };
  const auto whole = runScript({}, "echo EndOfTest");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const auto run = runScript(c.options, "echo EndOfTest");
    EXPECT_EQ(run.exitCode, 120);
    EXPECT_EQ(withoutRunTime(run.out), withoutRunTime(whole.out));
    EXPECT_EQ(run.err, "vkt-run: cannot write " + c.message + ": " + kNoSpace + "\n");
  }
  const auto failing = runScript({"--json", "/dev/full"}, "echo EndOfTest; exit 4");
  EXPECT_EQ(failing.exitCode, 4);
}

}  // namespace
}  // namespace vkt::test
