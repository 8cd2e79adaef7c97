/*
 * Runs vkt-run on the test driver as a child process and compares exit code, standard output,
 * standard error and the files left behind with literal text. Most cases script the driver with
 * calls such as "end\t0", run it through runDriver or runTool, and replace the times by <t> before
 * comparing. The fixture writes a catalog built from one table of awkward test names, so the --all
 * cases depend on the number, spelling and order of that table's rows. The cases cover
 * --output-dir with --replay, -v and -q, --output-on-failure, --color and refused option
 * combinations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

// A suite summary, or a single run's, with each test's time and the run time as <t>.
// The tests' names that no file name may hold as they are, each with the name its files get.
struct HostileName {
  // The name as it stands in the catalog and in vkt-run's own output. It is pasted into XML, so it
  // has to stay free of quotes, angle brackets and ampersands.
  const char* test;
  // The transcript's name inside the output folder; the end record has the same name with ".end"
  // added.
  const char* file;
};
// Row order counts: of two names that would share a file, the first keeps it and the later one
// gets "~2", so Crc has to come after crc. The row count and the names starting with a small c are
// also written out in VerboseAndQuietInASuite (11 tests, and 3 for "^c"), so a new row can mean
// changing those numbers.
const HostileName kHostileNames[] = {
    {"crc", "crc"},
    {"Crc", "Crc~2"},          // the same file as crc's where names ignore case
    {"crc.end", "crc.end~2"},  // crc's end record
    {"a/b", "a_b"},
    {"back\\slash", "back_slash"},
    {"c:d", "c_d"},
    {"..", "__"},
    {"what?*", "what__"},
    {"CON", "_CON"},
    {"nul.txt", "_nul.txt"},
    {"trailing.", "trailing_"},
};

// vkt-run --all on the driver, beside a catalog of tests with those names.
class VktRunConsole : public VktRunTest {
 protected:
  void SetUp() override {
    std::string catalog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DIAGNOSTIC Name=\"Names\" Version=\"1\" "
                          "FileName=\"probe.exe\">\n";
    // One TEST per row, in table order. The suites below print crc, crc.end, c:d in that same
    // order.
    for (const HostileName& name : kHostileNames)
      catalog += std::string("  <TEST Name=\"") + name.test + "\" FileName=\"probe.exe\" Description=\"d\"/>\n";
    folder_.writeFile("probe.catalog.xml", catalog + "</DIAGNOSTIC>\n");
  }
  // The command line as vkt-run prints it. A suite's heading shows the -subtest=s it was given,
  // while the replay of one test shows that test's own name, hence the parameter.
  std::string command(const std::string& subtest) const {
    return probe() + " -dev=d -quick=true -percent=10 -subtest=" + subtest;
  }
  // Every file under the folder, by its path from there.
  std::set<std::string> filesInFolder() const {
    // A sorted set, because directory iteration has no fixed order and the comparison is for
    // equality.
    std::set<std::string> files;
    // Directories are skipped, so only files count. generic_u8string gives forward slashes on
    // Windows too, which lets "out/crc" match everywhere; it returns std::string only up to C++17,
    // and under C++20 this insert would no longer compile.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path()))
      if (!entry.is_directory()) files.insert(entry.path().lexically_relative(folder_.path()).generic_u8string());
    return files;
  }
};

// Each test's transcript and end record are named by the test's name made safe, inside the
// folder whatever the name, and replay as the run went.
TEST_F(VktRunConsole, OutputDirKeepsEachTestReplayableInsideTheFolder) {
  const std::vector<std::string> calls = {"string\tran", "end\t0"};
  // Called for its effect on the folder, with the result dropped: whatever the scripting leaves
  // there is then already in the snapshot below and is not taken for output of vkt-run.
  folder_.scriptCalls(calls);
  const std::set<std::string> before = filesInFolder();
  const auto run = runDriver({"--all", "--output-dir", "out"}, calls);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Equality works both ways: a missing file fails, and so does an extra one, such as out/a/b from
  // a name used as a path. The 11 names add 22 files, a transcript and an end record each.
  std::set<std::string> expected = before;
  for (const HostileName& name : kHostileNames) {
    expected.insert(std::string("out/") + name.file);
    expected.insert(std::string("out/") + name.file + ".end");
  }
  EXPECT_EQ(filesInFolder(), expected);

  // The driver run directly with the same calls gives the reference. The calls do not depend on
  // the subtest, so one text serves for all the names, and each transcript has to equal the test's
  // own output exactly.
  const std::string transcript = folder_.run(kTestParameters, calls).out;
  for (const HostileName& name : kHostileNames) {
    SCOPED_TRACE(name.test);
    const std::string path = std::string("out/") + name.file;
    EXPECT_EQ(readFile(file(path.c_str())), transcript);
    // The path holds only the safe name, yet the replay has to print the original one: out/a_b
    // comes back as -subtest=a/b.
    const auto replay = runTool(VKT_RUN, {"--replay", path}, dir());
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(withoutTimes(replay.out), lines({
                                            "vkt-run: --replay " + path,
                                            "replay of:       " + command(name.test),
                                            "  line 1: string \"ran\"",
                                            "progress:        no UpdatePercentage line",
                                            "TestFailed:      none",
                                            "EndOfTest:       line 2",
                                            "exit code:       0",
                                            "run time:        <t>",
                                            "protocol errors: none",
                                            "verdict:         passed",
                                        }));
  }
}

TEST_F(VktRunConsole, OutputDirThatCannotBeMadeIsAUsageError) {
  // An ordinary file already has the folder's name, so the folder cannot be created. The empty
  // standard output checked below shows that not even a summary was printed, and the message
  // carries no hint at --help, unlike the ones in UsageErrors.
  folder_.writeFile("taken", "");
  const auto run = runDriver({"--all", "--output-dir", "taken"}, {"end\t0"});
  EXPECT_EQ(run.exitCode, 120);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vkt-run: cannot make the output folder taken: a file of that name is there\n");
}

// -v: every line as it arrives, after the run's name, where the summary goes; -q: the verdict
// alone for a run that did not fail, the whole summary for one that did.
TEST_F(VktRunConsole, VerboseAndQuietOnASingleRun) {
  const std::vector<std::string> passing = {"percent\t5", "string\thello", "end\t0"};
  // The number after end is the driver's exit code. It alone makes this run fail: the summary
  // still says "TestFailed: none".
  const std::vector<std::string> failing = {"error\tbroken\t0x10", "end\t1"};
  const std::vector<std::string> passingSummary = {
      "vkt-run: " + command("s"),          "  line 2: string \"hello\"", "progress:        1 update(s), last 5%",
      "TestFailed:      none",             "EndOfTest:       line 3",    "exit code:       0",
      "run time:        <t>",              "protocol errors: none",      "verdict:         passed",
  };
  // The echo shows the protocol lines as the driver wrote them, not in the summary's wording, and
  // includes the percent and end lines that the summary does not list. The prefix comes from
  // -subtest=s.
  const std::vector<std::string> echoed = {"[s] UpdatePercentage 5", "[s] LogMessage 3 256 \"hello\" \"\" \"\"",
                                           "[s] EndOfTest"};
  // Echo first, then the summary, as one text, so the comparison also fixes the order of the two
  // on the stream.
  std::vector<std::string> verbose = echoed;
  verbose.insert(verbose.end(), passingSummary.begin(), passingSummary.end());

  auto run = runDriver({"-v"}, passing);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(withoutTimes(run.out), lines(verbose));
  EXPECT_EQ(run.err, "");

  // A report on standard output takes the lines to standard error with the summary.
  run = runDriver({"--verbose", "--tap", "-"}, passing);
  EXPECT_EQ(run.exitCode, 0);
  // The whole of standard output is compared, so a single echoed line in it would fail here; a TAP
  // reader must find nothing but the report.
  EXPECT_EQ(run.out, lines({"TAP version 13", "1..1", "ok 1 - s"}));
  EXPECT_EQ(withoutTimes(run.err), lines(verbose));

  // No time is printed in this form, so the output is compared as it is, without withoutTimes.
  run = runDriver({"-q"}, passing);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, lines({"verdict:         passed"}));
  EXPECT_EQ(run.err, "");

  run = runDriver({"--quiet"}, failing);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run: " + command("s"),
                                       "  line 1: error  \"broken\" \"0x10\"",
                                       "progress:        no UpdatePercentage line",
                                       "TestFailed:      none",
                                       "EndOfTest:       line 2",
                                       "exit code:       1",
                                       "run time:        <t>",
                                       "protocol errors: none",
                                       "verdict:         failed",
                                   }));
}

// In a suite the lines of tests running one at a time come in their order, each after its name.
TEST_F(VktRunConsole, VerboseAndQuietInASuite) {
  // The anchors matter: a plain "crc" would also select crc.end. Matching respects case, so Crc
  // stays out. The echoed lines of both tests come before the suite's heading.
  auto run = runDriver({"--all", "-v", "--filter", "^(crc|a/b)$"}, {"percent\t50", "end\t0"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "[crc] UpdatePercentage 50",
                                       "[crc] EndOfTest",
                                       "[a/b] UpdatePercentage 50",
                                       "[a/b] EndOfTest",
                                       "vkt-run --all: " + command("s"),
                                       "  crc: passed  <t>",
                                       "  a/b: passed  <t>",
                                       "tests:           2: 2 passed",
                                       "run time:        <t>",
                                       "verdict:         passed",
                                   }));

  // Four tests run at a time here, and -q prints only totals, so the order in which they finish
  // cannot change the expected text. 11 is the number of rows in kHostileNames.
  run = runDriver({"--all", "-q", "-j", "4"}, {"end\t0"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, lines({"tests:           11: 11 passed", "verdict:         passed"}));

  // "^c" selects crc, crc.end and c:d, but neither Crc nor CON. Under -q a failed suite still
  // lists its failed tests with their times, while the heading and the run time stay out.
  run = runDriver({"--all", "-q", "--filter", "^c"}, {"error\tbroken", "end\t1"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "  crc: failed (exit code 1): broken  <t>",
                                       "  crc.end: failed (exit code 1): broken  <t>",
                                       "  c:d: failed (exit code 1): broken  <t>",
                                       "tests:           3: 3 failed",
                                       "verdict:         failed",
                                   }));
}

// --output-on-failure: under a failed test's line, its kept lines and the tail of its standard
// error (here none).
TEST_F(VktRunConsole, OutputOnFailureShowsTheFailedTestsLines) {
  const auto run = runDriver({"--all", "--output-on-failure", "--filter", "^crc$"},
                             {"string\tchecking", "error\tbroken\t0x10", "end\t1"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all: " + command("s"),
                                       "  crc: failed (exit code 1): broken  <t>",
                                       "    line 1: string \"checking\"",
                                       "    line 2: error  \"broken\" \"0x10\"",
                                       "tests:           1: 1 failed",
                                       "run time:        <t>",
                                       "verdict:         failed",
                                   }));
}

// The verdicts in colour: with --color always whatever the output, never with never, and under
// auto not in a pipe, NO_COLOR or not.
TEST_F(VktRunConsole, ColourOfTheVerdicts) {
  struct Case {
    std::vector<std::string> options;
    // Added to the child's environment; the script's own entry is appended to a copy of it in the
    // loop.
    Environment environment;
    bool coloured;
  };
  // The second row shows that an explicit --color always wins over NO_COLOR. In the last row auto
  // finds a pipe instead of a terminal, because runTool captures the output.
  const Case kCases[] = {
      {{"--color", "always"}, {}, true},
      {{"--color", "always"}, {{"NO_COLOR", "1"}}, true},
      {{"--color", "never"}, {}, false},
      {{"--color", "auto"}, {}, false},
  };
  // The ANSI codes 32 and 31 switch to green and red, and 0 resets. They enclose the verdict word
  // alone, so "(exit code 1)" and the count in "2 failed" stay plain.
  const std::string green = "\x1b[32mpassed\x1b[0m";
  const std::string red = "\x1b[31mfailed\x1b[0m";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
    std::vector<std::string> arguments = c.options;
    // vkt-run's own options go before the program, and what follows the program is passed to it.
    // runTool is used directly because these cases need their own environment.
    arguments.insert(arguments.end(), {"--all", "--filter", "^(crc|a/b)$", probe()});
    arguments.insert(arguments.end(), kTestParameters.begin(), kTestParameters.end());
    Environment environment = c.environment;
    // The script's entry has to stay the last one: the second run below swaps it through
    // environment.back() to turn the failing script into a passing one.
    environment.push_back(folder_.scriptCalls({"end\t1"}));
    const auto suite = runTool(VKT_RUN, arguments, dir(), environment);
    EXPECT_EQ(suite.exitCode, 1) << suite.err;
    const std::string failed = c.coloured ? red : "failed";
    EXPECT_EQ(withoutTimes(suite.out), lines({
                                           "vkt-run --all: " + command("s"),
                                           "  crc: " + failed + " (exit code 1)  <t>",
                                           "  a/b: " + failed + " (exit code 1)  <t>",
                                           "tests:           2: 2 " + failed,
                                           "run time:        <t>",
                                           "verdict:         " + failed,
                                       }));
    arguments = c.options;
    arguments.insert(arguments.end(), {"-q", probe()});
    arguments.insert(arguments.end(), kTestParameters.begin(), kTestParameters.end());
    environment.back() = folder_.scriptCalls({"end\t0"});
    const auto single = runTool(VKT_RUN, arguments, dir(), environment);
    EXPECT_EQ(single.exitCode, 0) << single.err;
    EXPECT_EQ(single.out, lines({"verdict:         " + (c.coloured ? green : std::string("passed"))}));
  }
  // The summary on standard error, beside a report on standard output, is coloured the same.
  const auto run = runDriver({"--color", "always", "-q", "--json", "-"}, {"end\t0"});
  // Only standard error is compared; the JSON report has standard output to itself.
  EXPECT_EQ(run.err, lines({"verdict:         " + green}));
}

TEST_F(VktRunConsole, UsageErrors) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  // --list is no substitute for --all, so the second row gets the same message as the first.
  const Case kCases[] = {
      {{"--output-dir", "out"}, "--output-dir and --output-on-failure go with --all"},
      {{"--list", "--output-on-failure"}, "--output-dir and --output-on-failure go with --all"},
      {{"--all", "-q", "-v"}, "-q and -v: choose one"},
      {{"--color", "sometimes"}, "--color: sometimes not in {auto,always,never}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const auto run = runDriver(c.options, {"end\t0"});
    EXPECT_EQ(run.exitCode, 120);
    // Nothing on standard output: the options are refused before the driver's run could put a
    // summary there.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("vkt-run: ") + c.message + "\nRun vkt-run --help for more.\n");
  }
  // This test writes no run.raw, and the message is still about the option: the combination is
  // refused before the file matters.
  const auto replay = runTool(VKT_RUN, {"--replay", "run.raw", "--output-on-failure"}, dir());
  EXPECT_EQ(replay.exitCode, 120);
  EXPECT_EQ(replay.err, "vkt-run: --output-dir and --output-on-failure go with --all\nRun vkt-run --help for more.\n");
}

}  // namespace
}  // namespace vkt::test
