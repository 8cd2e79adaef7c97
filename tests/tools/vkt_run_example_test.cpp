/*
 * Checks vkt-run against a real test program, memtest, and its catalog: plain runs, passed-through
 * help, translated messages, argument checks, the test list and a parallel run of the whole suite.
 * Single runs go through runExample, while --list and --all call runTool directly. The expected
 * texts hold memtest's own wording, line numbers and data patterns, so a change to the example's
 * messages, progress steps or catalog has to be matched here. Times are replaced by a placeholder
 * before a comparison.
 */
#include <gtest/gtest.h>

#include <regex>

#include "memtest_expectations.h"
#include "tool_runner.h"

namespace vkt::test {
namespace {

// The memtest example, built against the installed package, run through vkt-run in its own
// folder, where its catalog and message file lie.
ProcessResult runExample(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
  // The order decides who gets what: vkt-run's options come before the program, the test's
  // arguments after it. With --check-args and -dev=m this gives "--check-args ./memtest -dev=m".
  std::vector<std::string> all = options;
  all.push_back("./memtest");
  all.insert(all.end(), arguments.begin(), arguments.end());
  // The relative "./memtest" resolves because the tool is started in the example's folder.
  return runTool(VKT_RUN, all, VKT_EXAMPLE_NATIVE);
}

TEST(VktRunExample, PassRunWithProgress) {
  const auto run = runExample({}, {"-dev=mem0", "-quick=true", "-percent=0", "-subtest=walking-ones"});
  // The first line depends on the command and is spelled out here; the rest of the report comes
  // from the shared constant, so it must start right after that line.
  EXPECT_EQ(withoutRunTime(run.out),
            lines({"vkt-run: ./memtest -dev=mem0 -quick=true -percent=0 -subtest=walking-ones"}) +
                kQuickWalkingOnesReport);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(VktRunExample, InjectedFaultFails) {
  // A quick run uses 64 KiB, which is 16384 words of 32 bits, and the fault shows at word 8192,
  // the middle. The value written ends in be and the one read in ae, so they differ in the single
  // bit 0x10.
  const auto run = runExample({}, {"-dev=mem0", "-quick=true", "-percent=0", "-subtest=random", "-inject=true"});
  // The line numbers and the progress count must agree: 39 lines less three strings, one error,
  // one result and EndOfTest leave the 33 updates.
  EXPECT_EQ(withoutRunTime(run.out),
            lines({
                "vkt-run: ./memtest -dev=mem0 -quick=true -percent=0 -subtest=random -inject=true",
                "  line 1: string \"memtest random: 64 KiB on mem0 (quick)\"",
                "  line 3: string \"random: pass 1 seed 1\"",
                "  line 27: error  \"mismatch at word 8192: wrote 0x5108fbbe, read 0x5108fbae\" \"pass 1 seed 1\"",
                "  line 37: string \"1 word(s) differed\"",
                "  line 38: result 2",
                "progress:        33 update(s), last 100%",
                "TestFailed:      none",
                "EndOfTest:       line 39",
                "exit code:       1",
                "run time:        <t>",
                "protocol errors: none",
                "verdict:         failed",
            }));
  EXPECT_EQ(run.exitCode, 1);
}

// The answer comes through as the test wrote it, with its platform's line ends.
TEST(VktRunExample, HelpForOneTestIsPassedThrough) {
  const auto run = runExample({}, {"-help=true", "-subtest=address"});
  // Only memtest's answer goes through platformLines; the summary that vkt-run adds is compared
  // with plain line ends. It has no progress, TestFailed, EndOfTest or protocol error lines, and
  // the verdict is answered rather than passed.
  EXPECT_EQ(withoutRunTime(run.out),
            platformLines(lines({
                "Usage:",
                "",
                "memtest [<parameter>]*",
                "Where parameter is one of the following:",
                "-subtest=<testname> Name of the test (walking-ones address random)",
                "-version=true|false Default is false",
                "-help=true|false Default is false",
                "-description=true|false Default is false",
                "-locale=<locale> Default is en_US",
                "-debug=true|false Default is false",
                "-catalog=true|false Print XML description of diagnostic / test - Default is false",
                "",
                "-size=<int>   Buffer size in KiB (at most 64 with -quick=true)",
                "     - Value must be equal to or greater than 4",
                "     - Value must be equal to or less than 1048576",
                "     * Default value: 4096",
                "     * Required: false",
                "-order=<string>   Order in which the words are written",
                "     - Value must be one of the following: up,down",
                "     * Default value: up",
                "     * Required: false",
                "-inject=<bool>   Flip one bit after the first fill, to see a failing run",
                "     - Value must be one of the following: true,false",
                "     * Default value: false",
                "     * Required: false",
            })) + lines({
                "",
                "vkt-run: ./memtest -help=true -subtest=address",
                "informational:   -help (the answer is above)",
                "exit code:       0",
                "run time:        <t>",
                "verdict:         answered",
            }));
  EXPECT_EQ(run.exitCode, 0);
}

TEST(VktRunExample, TranslatedLinesInGerman) {
  const auto run = runExample({}, {"-debug=true", "-locale=de_DE", "-dev=mem0", "-quick=true", "-percent=0",
                                   "-subtest=address", "-order=down"});
  EXPECT_EQ(withoutRunTime(run.out),
            lines({
                "vkt-run: ./memtest -debug=true -locale=de_DE -dev=mem0 -quick=true -percent=0 -subtest=address "
                "-order=down",
                "  line 1: Subtests: memtest address: 64 KiB on mem0 (quick)",
                "  line 3: Subtests: address in address",
                "  line 36: Subtests: address in address: complemented",
                "  line 69: Subtests: Speichertest bestanden",
                "progress:        65 update(s), last 100%",
                "TestFailed:      none",
                "EndOfTest:       line 70",
                "exit code:       0",
                "run time:        <t>",
                "protocol errors: none",
                "verdict:         passed",
            }));
  EXPECT_EQ(run.exitCode, 0);
}

TEST(VktRunExample, CheckArgsNamesEachViolation) {
  // Three arguments break a rule in different ways: -size is no integer, -seed has a forbidden
  // value and -passes lies outside its range.
  const auto run = runExample({"--check-args"}, {"-dev=m", "-quick=true", "-percent=0", "-subtest=random",
                                                 "-seed=0", "-passes=20", "-size=abc"});
  // The violations come in a fixed order that is not the command line's, where -size stands last.
  EXPECT_EQ(run.err, lines({
                         "vkt-run: argument: -size=abc: not an integer",
                         "vkt-run: argument: -seed=0: must be different than 0",
                         "vkt-run: argument: -passes=20: must be between 1 and 16",
                     }));
  // Without --strict the test runs, and refuses the size itself.
  EXPECT_NE(run.out.find("  line 1: error  \"invalid value for -size: abc\" \"-size\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 2);

  // With --strict one violation is enough to stop the run before the test starts, so the report
  // has no exit code or run time line. The violation goes to both output and error stream, and 121
  // marks the refusal, as opposed to the 2 of the run above.
  const auto strict = runExample({"--check-args", "--strict"}, {"-dev=m", "-quick=true", "-percent=0", "-subtest=walk"});
  EXPECT_EQ(strict.out, lines({
                            "vkt-run: ./memtest -dev=m -quick=true -percent=0 -subtest=walk",
                            "argument check:  1 violation(s)",
                            "  -subtest=walk: names no test of the catalog (walking-ones address random)",
                            "verdict:         refused",
                        }));
  EXPECT_EQ(strict.err, lines({
                            "vkt-run: argument: -subtest=walk: names no test of the catalog (walking-ones address random)",
                            "vkt-run: --strict: the test is not started",
                        }));
  EXPECT_EQ(strict.exitCode, 121);

  // The counterpart: valid values pass the strict check without a word and the test really runs. A
  // size of 8 fits the lower limit of 4 and the quick run's upper limit of 64.
  const auto good = runExample({"--check-args", "--strict"},
                               {"-dev=m", "-quick=true", "-percent=0", "-subtest=address", "-order=down", "-size=8"});
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(good.exitCode, 0);
}

// Handles a report with several times in it. A time in square brackets is replaced together with
// its brackets, so "[0.12 s]" and "0.12 s" both end up as the bare placeholder. The pattern needs
// exactly two decimals; a time printed in another form would stay and break the comparison.
std::string withoutTestTimes(const std::string& text) {
  static const std::regex kTimes("\\[[0-9]+\\.[0-9]{2} s\\]|[0-9]+\\.[0-9]{2} s");
  return std::regex_replace(text, kTimes, "<t>");
}

TEST(VktRunExample, ListsItsTests) {
  const auto run = runTool(VKT_RUN, {"--list", "./memtest"}, VKT_EXAMPLE_NATIVE);
  // Names are padded to 16 columns, so the descriptions line up. These are the names that -subtest
  // takes in the other tests.
  EXPECT_EQ(run.out, lines({
                         "walking-ones    Fills the buffer with one set bit per word, for each of the 32 bit positions, "
                         "and reads it back.",
                         "address         Writes each word's own index into it, then its complement, and reads both back.",
                         "random          Fills the buffer from a seeded pseudo-random sequence and reads it back; the "
                         "same seed repeats a run.",
                     }));
  EXPECT_EQ(run.exitCode, 0);
}

// Every test once, four at a time, with one summary and one report; a fault in each makes
// the suite exit with the tests' own code.
TEST(VktRunExample, RunsAllItsTestsAtOnce) {
  DriverFolder scratch;
  // The report needs the folder's path in its name: vkt-run works in the example's folder and the
  // Python reader in the current one, so a bare file name would mean two different files.
  const std::string report = scratch.path().string() + "/suite.xml";
  // No -subtest is given, as --all picks the tests itself.
  const auto run = runTool(VKT_RUN, {"--all", "-j", "4", "--junit", report, "./memtest", "-dev=mem0", "-quick=true",
                                     "-percent=0"},
                           VKT_EXAMPLE_NATIVE);
  // Four jobs may finish in any order, but the expected text fixes the order of the result lines
  // to that of --list.
  EXPECT_EQ(withoutTestTimes(run.out), lines({
                                           "vkt-run --all: ./memtest -dev=mem0 -quick=true -percent=0",
                                           "  walking-ones: passed  <t>",
                                           "  address: passed  <t>",
                                           "  random: passed  <t>",
                                           "tests:           3: 3 passed",
                                           "run time:        <t>",
                                           "verdict:         passed",
                                       }));
  EXPECT_EQ(run.exitCode, 0);
  // A separate script reads the XML back, so the report is also checked by a parser and not just
  // as text.
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, report}, ".");
  EXPECT_EQ(read.out, lines({"testsuites tests=3 failures=0 errors=0 skipped=0",
                             "testsuite memtest tests=3 failures=0 errors=0 skipped=0", "  memtest / walking-ones: passed",
                             "  memtest / address: passed", "  memtest / random: passed"}));

  // Writes to the same report path as the first run. The reader must then count 3 tests and not 6,
  // so the old report has to be replaced, not extended.
  const auto faulty = runTool(VKT_RUN, {"--all", "-j", "4", "--junit", report, "./memtest", "-dev=mem0", "-quick=true",
                                        "-percent=0", "-inject=true"},
                              VKT_EXAMPLE_NATIVE);
  // The same code 1 that a single run with an injected fault gives.
  EXPECT_EQ(faulty.exitCode, 1);
  EXPECT_NE(faulty.out.find("tests:           3: 3 failed\n"), std::string::npos) << faulty.out;
  const auto readFaulty = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, report}, ".");
  // Each pair differs in bit 0x10 at word 8192. For address the value written is the word's own
  // index, 8192 or 0x2000, and 0x2010 is read back; for walking-ones 0x1 turns into 0x11.
  EXPECT_EQ(readFaulty.out,
            lines({"testsuites tests=3 failures=3 errors=0 skipped=0",
                   "testsuite memtest tests=3 failures=3 errors=0 skipped=0",
                   "  memtest / walking-ones: failure[failed]: mismatch at word 8192: wrote 0x00000001, read 0x00000011",
                   "  memtest / address: failure[failed]: mismatch at word 8192: wrote 0x00002000, read 0x00002010",
                   "  memtest / random: failure[failed]: mismatch at word 8192: wrote 0x5108fbbe, read 0x5108fbae"}));
}

}  // namespace
}  // namespace vkt::test
