#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// A test executable played by a shell script: it answers -catalog=true with the catalog
// below, in the form the library prints it, and each -subtest with its own kind of ending.
const char* const kScript = R"(#!/bin/sh
for a in "$@"; do
  case $a in
    -catalog=true) cat "$(dirname "$0")/answer.txt"; exit 0 ;;
    -subtest=*) t=${a#-subtest=} ;;
  esac
done
case $t in
  pass|seeded) echo 'UpdatePercentage 100'; echo EndOfTest ;;
  fail) echo 'LogMessage 7 256 "broken at 0x10" "" ""'; echo EndOfTest; exit 1 ;;
  crash) kill -SEGV $$ ;;
  stray) echo stray; echo EndOfTest ;;
  hang) echo 'UpdatePercentage 1'; : > "$(dirname "$0")/hang.started"; sleep 30 ;;
esac
)";

const char* const kAnswer =
    "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
    "\t<TEST Name=\"pass\" FileName=\"fake\" Description=\"Passes\" >\n"
    "\t\t<ARGUMENT Name=\"-size\" Type=\"int\" Value=\"4\" Required=\"true\" Description=\"Has a default\" />\n"
    "</TEST>\n"
    "\t<TEST Name=\"seeded\" FileName=\"fake\" Description=\"Needs a \"seed\" & more\" >\n"
    "\t\t<ARGUMENT Name=\"-seed\" Type=\"uint\" Low=\"1\" Required=\"yes\" Description=\"No default\" />\n"
    "</TEST>\n"
    "\t<TEST Name=\"fail\" FileName=\"fake\" Description=\"Fails\" >\n</TEST>\n"
    "\t<TEST Name=\"crash\" FileName=\"fake\" Description=\"Crashes\" >\n</TEST>\n"
    "\t<TEST Name=\"stray\" FileName=\"fake\" Description=\"Writes a stray line\" >\n</TEST>\n"
    "\t<TEST Name=\"hang\" FileName=\"fake\" Description=\"Never ends\" >\n</TEST>\n"
    "</DIAGNOSTIC>\n";

class VktRunSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("fake", kScript);
    folder_.writeFile("answer.txt", kAnswer);
    std::filesystem::permissions(folder_.path() / "fake", std::filesystem::perms::owner_all);
  }
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  DriverFolder folder_;
};

std::string withoutTimes(const std::string& text) {
  static const std::regex kTimes("\\[[0-9]+\\.[0-9]{2} s\\]|[0-9]+\\.[0-9]{2} s");
  return std::regex_replace(text, kTimes, "<t>");
}

TEST_F(VktRunSuite, ListsTheTestsFromTheProgramsOwnAnswer) {
  const auto run = vktRun({"--list", "./fake"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, lines({"pass            Passes", "seeded          Needs a \"seed\" & more", "fail            Fails",
                            "crash           Crashes", "stray           Writes a stray line", "hang            Never ends"}));

  const auto json = vktRun({"--list", "--json", "-", "--filter", "^s", "./fake"});
  EXPECT_EQ(json.exitCode, 0);
  std::istringstream records(json.out);
  std::vector<Json> tests;
  for (std::string line; std::getline(records, line);) tests.push_back(Json::parse(line));
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0], Json::parse(R"({"type":"test","program":"./fake","name":"seeded","description":"Needs a \"seed\" & more",
      "arguments":[{"name":"-seed","type":"uint","default":"","required":"yes","description":"No default"}]})"));
  EXPECT_EQ(tests[1]["name"], "stray");
}

TEST_F(VktRunSuite, AProgramWithoutACatalogAnswerEndsTheSuiteBeforeAnyTest) {
  const auto run = vktRun({"--all", "/bin/false"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vkt-run: /bin/false -catalog=true gave no catalog: failed, exit code 1\n");
}

// One summary and one report for the whole suite; its exit code by the same precedence as
// a single run's, the first test of the highest row deciding.
TEST_F(VktRunSuite, ExitCodeFollowsThePrecedenceOfItsTests) {
  struct Case { const char* filter; std::vector<std::string> extra; int exitCode; const char* verdict; };
  const Case kCases[] = {
      {"^pass$", {}, 0, "passed"},
      {"pass|seeded", {}, 0, "passed"},  // a skipped test fails nothing
      {"pass|stray", {}, 122, "protocol error"},
      {"stray|fail", {}, 1, "failed"},
      {"fail|crash", {}, 139, "crashed"},
      {"crash|hang", {"--timeout", "0.5"}, 124, "timed out"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::string> arguments = {"--all", "-j", "4", "--filter", c.filter};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    arguments.push_back("./fake");
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_NE(run.out.find(std::string("verdict:         ") + c.verdict + "\n"), std::string::npos) << run.out;
  }
}

TEST_F(VktRunSuite, RunsEveryTestOnceWithOneSummaryAndOneReport) {
  const auto run = vktRun({"--all", "-j", "4", "--timeout", "1", "--json", "suite.jsonl", "--junit", "suite.xml",
                           "./fake", "-size=8", "-subtest=ignored"});
  EXPECT_EQ(run.exitCode, 124);
  EXPECT_EQ(withoutTimes(run.out),
            lines({
                "vkt-run --all: ./fake -size=8 -subtest=ignored",
                "  pass: passed  <t>",
                "  seeded: skipped: -seed: required, without a default, and not given",
                "  fail: failed (exit code 1): broken at 0x10  <t>",
                "  crash: crashed: SIGSEGV  <t>",
                "  stray: protocol error: line 1: not a protocol line: \"stray\"  <t>",
                "  hang: timed out: still running after <t>  <t>",
                "tests:           6: 1 passed, 1 failed, 1 crashed, 1 protocol error, 1 timed out, 1 skipped",
                "run time:        <t>",
                "verdict:         timed out",
            }));

  std::istringstream records(readFile(file("suite.jsonl")));
  std::map<std::string, std::string> verdicts;
  std::size_t starts = 0;
  Json last;
  for (std::string line; std::getline(records, line);) {
    last = Json::parse(line);
    if (last["type"] == "start") {
      ++starts;
      EXPECT_EQ(last["command"].back(), "-subtest=" + last["test"].get<std::string>());
      EXPECT_EQ(last["command"][1], "-size=8");
    }
    if (last["type"] == "summary") verdicts[last["test"]] = last["verdict"];
  }
  EXPECT_EQ(starts, 6u);
  EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"pass", "passed"}, {"seeded", "skipped"}, {"fail", "failed"},
                                                           {"crash", "crashed"}, {"stray", "protocol error"},
                                                           {"hang", "timed out"}}));
  EXPECT_EQ(last, Json::parse(R"({"type":"suite","tests":6,"verdict":"timed out","vktRunExitCode":124})"));

  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(withoutTimes(read.out),
            lines({
                "testsuites tests=6 failures=2 errors=2 skipped=1",
                "testsuite fake tests=6 failures=2 errors=2 skipped=1",
                "  fake / pass: passed",
                "  fake / seeded: skipped: -seed: required, without a default, and not given",
                "  fake / fail: failure[failed]: broken at 0x10",
                "  fake / crash: error[crashed]: crashed: SIGSEGV",
                "  fake / stray: failure[protocol error]: protocol error: line 1: not a protocol line: \"stray\"",
                "  fake / hang: error[timed out]: timed out: still running after <t>",
            }));
}

TEST_F(VktRunSuite, ARequiredArgumentGivenLetsItsTestRun) {
  const auto run = vktRun({"--all", "--filter", "seeded", "./fake", "-seed=3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(withoutTimes(run.out).find("  seeded: passed  <t>\n"), std::string::npos) << run.out;
}

// Several programs: a suite file, one program and its arguments per line.
TEST_F(VktRunSuite, ASuiteFileRunsSeveralPrograms) {
  std::filesystem::copy_file(folder_.path() / "fake", folder_.path() / "other");
  folder_.writeFile("suite.txt", "# the quick ones\n./fake -size=4\n\n./other -seed=1\n");
  const auto run = vktRun({"--all", "--suite", "suite.txt", "--filter", "pass|seeded", "--junit", "suite.xml"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all:",
                                       "  ./fake -size=4",
                                       "  ./other -seed=1",
                                       "fake:",
                                       "  pass: passed  <t>",
                                       "  seeded: skipped: -seed: required, without a default, and not given",
                                       "other:",
                                       "  pass: passed  <t>",
                                       "  seeded: passed  <t>",
                                       "tests:           4: 3 passed, 1 skipped",
                                       "run time:        <t>",
                                       "verdict:         passed",
                                   }));
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  EXPECT_NE(read.out.find("testsuite other tests=2 failures=0 errors=0 skipped=0\n"), std::string::npos) << read.out;
}

// A cancelled CI job: the running test's group is ended, no other test starts, and the one
// report says so.
TEST_F(VktRunSuite, AnInterruptedSuiteEndsItsTestAndStartsNoOther) {
  std::filesystem::copy_file(folder_.path() / "fake", folder_.path() / "other");
  folder_.writeFile("suite.txt", "./fake\n./other\n");
  const auto run = runTool("/bin/sh", {"-c", std::string("(exec ") + VKT_RUN +
                                                 " --all --suite suite.txt --filter 'hang|pass' --junit suite.xml) & "
                                                 "pid=$!; until [ -e hang.started ]; do sleep 0.01; done; "
                                                 "kill -TERM $pid; wait $pid"},
                           dir());
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all:",
                                       "  ./fake",
                                       "  ./other",
                                       "fake:",
                                       "  pass: passed  <t>",
                                       "  hang: interrupted: SIGTERM to vkt-run  <t>",
                                       "other:",
                                       "  pass: skipped: not run: vkt-run got SIGTERM",
                                       "  hang: skipped: not run: vkt-run got SIGTERM",
                                       "tests:           4: 1 passed, 1 interrupted, 2 skipped",
                                       "run time:        <t>",
                                       "verdict:         interrupted",
                                   }));
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  EXPECT_NE(read.out.find("  fake / hang: error[interrupted]: interrupted: SIGTERM to vkt-run\n"), std::string::npos)
      << read.out;
}

TEST_F(VktRunSuite, SuiteOptionsThatDoNotFitAreUsageErrors) {
  struct Case { std::vector<std::string> arguments; const char* message; };
  const Case kCases[] = {
      {{"--all", "--transcript", "x", "./fake"}, "--transcript, --check-args and --name take one test"},
      {{"--list", "--all", "./fake"}, "--list and --all: choose one"},
      {{"-j", "2", "./fake"}, "--filter and --jobs go with --list or --all"},
      {{"--all", "--filter", "(", "./fake"}, "--filter (: not a regular expression"},
      {{"--all", "-j", "0", "./fake"}, "must be a whole number above 0"},
      {{"--json", "-", "./fake"}, "--json - (standard output) goes with --list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const auto run = vktRun(c.arguments);
    EXPECT_EQ(run.exitCode, 120);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vkt::test
