/*
 * Tests that vkt-run --check-args holds a driver's arguments against its catalog, and that
 * --strict turns findings into a refusal with exit code 121. SetUp places the catalog, then each
 * test hands runDriver the options of vkt-run, the script the driver plays and the driver's
 * parameters. Single runs mostly take their cases from the shared table kArgumentCheckCases; suite
 * runs with --all are written out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "argument_check_cases.h"
#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

// A suite summary with each test's time and the run time as <t>.
// vkt-run --check-args on the driver beside the argument check's catalog fixture: the same
// check, and the same findings, as the library's VKT_CheckArguments.
class VktRunCheckArgs : public VktRunTest {
 protected:
  // The fixture is renamed on copying so that it is the catalog that belongs to the probe driver.
  void SetUp() override { folder_.copyFixture("arguments/check.catalog.xml", "probe.catalog.xml"); }

  // The parameters that a test run needs come first and the case's own after them. The order
  // matters, because the report repeats the command line.
  static std::vector<std::string> withTestParameters(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = kCheckedTestParameters;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  // Joins with single spaces and adds no quotes, to match the first line of the report.
  std::string commandLine(const std::vector<std::string>& parameters) const {
    std::string line = probe();
    for (const auto& parameter : parameters) line += " " + parameter;
    return line;
  }
};

TEST_F(VktRunCheckArgs, StrictGivesTheFindingsOfTheLibrarysCheck) {
  for (const ArgumentCheckCase& c : kArgumentCheckCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> parameters = withTestParameters(c.arguments);
    const auto run = runDriver({"--check-args", "--strict"}, {"string\tran", "end\t0"}, parameters);
    if (c.violations.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(withoutRunTime(run.out), lines({
                                             "vkt-run: " + commandLine(parameters),
                                             "  line 1: string \"ran\"",
                                             "progress:        no UpdatePercentage line",
                                             "TestFailed:      none",
                                             "EndOfTest:       line 2",
                                             "exit code:       0",
                                             "run time:        <t>",
                                             "protocol errors: none",
                                             "verdict:         passed",
                                         }));
      EXPECT_EQ(run.exitCode, 0);
      continue;
    }
    // A refused run has a short report, with no lines from a driver and no run time, so it is
    // compared without withoutRunTime. Each violation appears twice: indented under the count on
    // standard output, and with the "vkt-run: argument: " prefix on standard error.
    std::vector<std::string> out = {"vkt-run: " + commandLine(parameters),
                                    "argument check:  " + std::to_string(c.violations.size()) + " violation(s)"};
    std::vector<std::string> err;
    for (const auto& violation : c.violations) {
      out.push_back("  " + violation.description);
      err.push_back("vkt-run: argument: " + violation.description);
    }
    out.push_back("verdict:         refused");
    err.push_back("vkt-run: --strict: the test is not started");
    EXPECT_EQ(run.out, lines(out));
    EXPECT_EQ(run.err, lines(err));
    EXPECT_EQ(run.exitCode, 121);
  }
}

TEST_F(VktRunCheckArgs, AbsentTestParametersAreViolations) {
  // These parameters bypass withTestParameters on purpose of the case: -dev and -percent are
  // absent, and each is a violation of its own.
  const auto run = runDriver({"--check-args", "--strict"}, {"end\t0"}, {"-quick=true", "-subtest=bounds"});
  EXPECT_EQ(run.err, lines({
                         "vkt-run: argument: -dev: not given, but every test run needs it",
                         "vkt-run: argument: -percent: not given, but every test run needs it",
                         "vkt-run: --strict: the test is not started",
                     }));
  EXPECT_EQ(run.exitCode, 121);
}

// With --all every selected test is checked before any starts; --strict refuses the whole
// suite, each violation listed, and the reports tell an error of the invocation, not a failure.
TEST_F(VktRunCheckArgs, StrictRefusesTheWholeSuiteBeforeAnyTestStarts) {
  const auto run = runDriver({"--all", "--check-args", "--strict", "--junit", "suite.xml"},
                             {"marker\tstarted", "end\t0"}, withTestParameters({"-less=10", "-colour=red"}));
  // The unknown -colour=red is reported for both tests, while -less=10 concerns bounds alone and
  // the absent -seed concerns seeded alone.
  EXPECT_EQ(run.err, lines({
                         "vkt-run: bounds: argument: -colour=red: not an argument of any test of the catalog",
                         "vkt-run: bounds: argument: -less=10: must be less than 10",
                         "vkt-run: seeded: argument: -colour=red: not an argument of any test of the catalog",
                         "vkt-run: seeded: argument: -seed: not given, but required",
                         "vkt-run: --strict: no test of the suite is started",
                     }));
  EXPECT_EQ(run.exitCode, 121);
  // The script's marker would leave this file behind if a test had started.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "started"));
  const std::string junit = readFile(file("suite.xml"));
  // Both tests count as errors and none as a failure.
  EXPECT_NE(junit.find("<testsuites tests=\"2\" failures=\"0\" errors=\"2\" skipped=\"0\""), std::string::npos) << junit;

  // A test without a violation of its own is not started either: it is skipped.
  const auto one = runDriver({"--all", "--check-args", "--strict"}, {"marker\tstarted", "end\t0"},
                             withTestParameters({"-less=10", "-seed=1"}));
  // With -seed given, only bounds has a violation. The summary tells the two apart: one refused,
  // one skipped.
  EXPECT_EQ(withoutTimes(one.out),
            lines({
                "vkt-run --all: " + commandLine(withTestParameters({"-less=10", "-seed=1"})),
                "  bounds: refused: refused by --strict: -less=10: must be less than 10  <t>",
                "  seeded: skipped: not started: --strict refused the suite",
                "tests:           2: 1 refused, 1 skipped",
                "run time:        <t>",
                "verdict:         refused",
            }));
  EXPECT_EQ(one.exitCode, 121);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "started"));

  // Without --strict the findings are told and the tests run.
  const auto told = runDriver({"--all", "--check-args"}, {"end\t0"}, withTestParameters({"-less=10", "-seed=1"}));
  // The finding is the same, but the exit code stays 0, since the tests themselves pass.
  EXPECT_EQ(told.err, lines({"vkt-run: bounds: argument: -less=10: must be less than 10"}));
  EXPECT_EQ(told.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
