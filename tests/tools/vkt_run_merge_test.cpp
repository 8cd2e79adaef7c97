/*
 * Checks vkt-run --merge on reports that vkt-run itself has just written. The fixture puts a
 * scripted test executable and its catalog into a folder; a test runs suites there to get JSON
 * Lines reports, gives them a host name, cuts one short or kills a run, and then merges them. The
 * results are compared as text with the times replaced, as JSON records, and as junitparser and
 * TAP::Parser read them. A report must exist before the merge that names it, and the steps of a
 * test share one folder, so later steps rely on files of earlier ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// A test executable played by a shell script, each -subtest with its own kind of ending.
const std::string kScript = kScriptedTestHead + R"(case $t in
  pass|seeded) echo 'UpdatePercentage 50'; echo 'UpdatePercentage 100'; echo EndOfTest ;;
  fail) echo 'LogMessage 7 256 "broken at 0x10" "" ""'; echo EndOfTest; exit 1 ;;
  crash) kill -SEGV $$ ;;
  stray) echo stray; echo EndOfTest ;;
  unended) printf EndOfTest ;;
  logerror) echo 'LogMessage 7 256 "noted" "" ""'; echo EndOfTest ;;
  hang) echo 'UpdatePercentage 1'; : > "$(dirname "$0")/hang.started"; sleep 30 ;;
esac
)";

// Names go into the XML as they are, so they must not hold characters that need escaping.
std::string catalogAnswer(const std::vector<std::string>& tests) {
  std::string answer = "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n";
  for (const auto& name : tests) {
    answer += "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"d\" >\n";
    // A required argument without a default makes a suite skip the test instead of starting it, so
    // the branch for seeded in kScript is not reached unless -seed is given.
    if (name == "seeded")
      answer += "\t\t<ARGUMENT Name=\"-seed\" Type=\"uint\" Required=\"yes\" Description=\"No default\" />\n";
    answer += "</TEST>\n";
  }
  return answer + "</DIAGNOSTIC>\n";
}

// Each name needs its branch in kScript. A live suite lists its runs in this order, with -j 4 as
// with -j 1, and the shard sizes expected further down belong to exactly these names.
const std::vector<std::string> kTests = {"pass", "seeded", "fail", "crash", "stray", "unended", "logerror", "hang"};

// report and vktRunKilledAt make the inputs of a merge, junitRead and tapRead show its outputs as
// other programs understand them, and files tells what it wrote. Relative names work throughout
// because the tools are run in the test's folder.
class VktRunMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("fake", kScript);
    folder_.writeFile("answer.txt", catalogAnswer(kTests));
    std::filesystem::permissions(folder_.path() / "fake", std::filesystem::perms::owner_all);
  }
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  // A report of a real run, with the host it names replaced, as if it had run there.
  void report(const std::string& name, std::vector<std::string> arguments, const std::string& host) {
    // The options go in front, since words after ./fake belong to the test executable. The exit
    // code of the run is not looked at: a suite with a failing test ends non-zero, and its report
    // is wanted all the same.
    arguments.insert(arguments.begin(), {"--json", name});
    vktRun(arguments);
    folder_.writeFile(name, withHost(readFile(file(name)), host));
  }
  // vkt-run with the arguments, killed with SIGKILL once the marker file appears (at most 90 s on).
  ProcessResult vktRunKilledAt(const std::string& marker, const std::string& arguments) {
    // exec lets vkt-run take the place of the subshell, so $! is its own process id and the
    // SIGKILL reaches it and not a shell around it. 9000 rounds of 0.01 s make the 90 s. The
    // closing wait turns the signal into the exit code 128 + 9 = 137. The arguments become shell
    // text, so the caller has to quote what the shell would interpret.
    return runTool("/bin/sh",
                   {"-c", std::string("(exec ") + VKT_RUN + " " + arguments + ") & pid=$!; i=0; while [ ! -e " + marker +
                              " ] && [ $i -lt 9000 ]; do sleep 0.01; i=$((i+1)); done; kill -KILL $pid; wait $pid"},
                   dir());
  }
  // EXPECT and not ASSERT, since the function returns a value: after a failed read the test goes
  // on with whatever was printed.
  std::string junitRead(const std::string& report) {
    const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file(report)}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return read.out;
  }
  std::string tapRead(const std::string& report) {
    const auto read = runTool("/usr/bin/perl", {VKT_TAP_SUMMARY, file(report)}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return read.out;
  }
  // A set, so that the names found before a merge can be taken from those found after it, whatever
  // order the directory lists them in.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.insert(entry.path().filename().string());
    return names;
  }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const std::string& name) const { return dir() + "/" + name; }

  DriverFolder folder_;
};

// A suite's report merged alone gives that suite again: the same summary lines, verdict and exit
// code, the same JSON Lines records, the same TAP and the same JUnit testcases, each run rebuilt
// from its lines as the live run saw them; with -j 4 the runs' records interleave, and are told
// apart by their names.
TEST_F(VktRunMerge, AMergeOfOneSuiteIsThatSuite) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    // --fail-on-error gives logerror the verdict "error reported"; without it, as in the shards of
    // the next test, the same output passes. Leaving out hang, which sleeps for 30 s, and seeded,
    // which would be skipped, keeps six of the eight tests.
    const auto live = vktRun({"--all", "-j", jobs, "--fail-on-error", "--exclude", "hang|seeded", "--json",
                              "live.jsonl", "--junit", "live.xml", "--tap", "live.tap", "./fake"});
    ASSERT_EQ(live.exitCode, 139) << live.out << live.err;
    // The merge is not given --fail-on-error: the verdict of logerror has to come from the report.
    const auto merged = vktRun({"--merge", "live.jsonl", "--json", "merged.jsonl", "--junit", "merged.xml", "--tap",
                                "merged.tap"});
    EXPECT_EQ(merged.exitCode, live.exitCode) << merged.err;
    EXPECT_EQ(merged.err, "");
    // Drops the heading of the live run; the merge prints its own, with the number of runs in each
    // report.
    const std::string liveTests = live.out.substr(live.out.find('\n') + 1);
    EXPECT_EQ(withoutTimes(merged.out),
              withoutTimes("vkt-run --merge: 1 report\n  live.jsonl: 6 runs\n" + liveTests));
    // Spelled out as well, because two outputs that equal each other could both be wrong.
    EXPECT_EQ(withoutTimes(liveTests), lines({
                                           "  pass: passed  <t>",
                                           "  fail: failed (exit code 1): broken at 0x10  <t>",
                                           "  crash: crashed: SIGSEGV  <t>",
                                           "  stray: protocol error: line 1: not a protocol line: \"stray\"  <t>",
                                           "  unended: protocol error: line 1: output ends inside line 1 (no line "
                                           "end)  <t>",
                                           "  logerror: error reported: noted  <t>",
                                           "tests:           6: 1 passed, 1 failed, 1 crashed, 2 protocol error, 1 "
                                           "error reported",
                                           "run time:        <t>",
                                           "verdict:         crashed",
                                       }));
    // TAP is compared byte for byte, the other two as they are read: the JSON Lines through
    // jsonLines, the JUnit report through junitparser.
    EXPECT_EQ(jsonLines(readFile(file("merged.jsonl"))), jsonLines(readFile(file("live.jsonl"))));
    EXPECT_EQ(readFile(file("merged.tap")), readFile(file("live.tap")));
    EXPECT_EQ(junitRead("merged.xml"), junitRead("live.xml"));
  }
}

// One merge and what it must give. An expected exit code of 120 stands for a refused merge, for
// which the loop wants no output file at all.
struct MergeCase {
  const char* what;
  std::vector<std::string> reports;
  int exitCode;
  // Standard output line by line, with the times replaced by <t>; empty when the merge is refused.
  std::vector<std::string> out;
  std::string err;
};

// Builds its reports first and then puts them through one table of merges. The inputs serve
// several cases, so no merge may change them.
TEST_F(VktRunMerge, HostsShardsCutOffAndRefusedReports) {
  report("node1.jsonl", {"--all", "--filter", "pass|fail", "./fake"}, "node1");
  report("node2.jsonl", {"--all", "--filter", "pass|fail", "./fake"}, "node2");
  // Six tests remain, and they fall unevenly on the shards: 1, 3, 2 and 0. Shard 3 has nothing to
  // run, and with --allow-empty it still leaves a report, one with no runs.
  for (const char* shard : {"0", "1", "2", "3"})
    report(std::string("shard") + shard + ".jsonl", {"--all", "--exclude", "hang|crash", "--allow-empty",
                                                     "--shard", std::string(shard) + "/4", "./fake"}, "node");
  // hang creates hang.started beside the executable and then sleeps, so the kill arrives while it
  // runs: pass has its summary, hang has none, and no suite record closes the report. The inner
  // quotes keep the shell from reading | as a pipe.
  const auto killed = vktRunKilledAt("hang.started", "--all --filter 'pass|hang' --json killed.jsonl ./fake");
  // 137 shows that vkt-run died of the SIGKILL and did not end by itself before it.
  ASSERT_EQ(killed.exitCode, 137) << killed.out << killed.err;
  const std::string whole = readFile(file("node1.jsonl"));
  std::size_t cut = 0;
  for (int line = 0; line < 4; ++line) cut = whole.find('\n', cut) + 1;
  folder_.writeFile("truncated.jsonl", whole.substr(0, cut + 20));
  vktRun({"--list", "--json", "list.jsonl", "./fake"});
  // Differs from node1.jsonl in the format number alone, so the refusal can come from nothing
  // else.
  folder_.writeFile("newer.jsonl", std::regex_replace(whole, std::regex("\"reportFormat\":1"), "\"reportFormat\":2"));
  vktRun({"--all", "--filter", "pass", "--junit", "pass.xml", "./fake"});

  // Runs come in the order of the reports given, not in that of kTests: logerror, from shard1,
  // stands before stray and unended from shard2. The gravest verdict decides the exit code: the
  // shards hold a failure and two protocol errors and end with 1, while a cut-off run, counted as
  // a protocol error, gives 122 when nothing graver is there.
  const std::vector<MergeCase> cases = {
      {"two hosts, one suite", {"node1.jsonl", "node2.jsonl"}, 1,
       {"vkt-run --merge: 2 reports", "  node1.jsonl: 2 runs", "  node2.jsonl: 2 runs", "fake@node1:",
        "  pass@node1: passed  <t>", "  fail@node1: failed (exit code 1): broken at 0x10  <t>", "fake@node2:",
        "  pass@node2: passed  <t>",
        "  fail@node2: failed (exit code 1): broken at 0x10  <t>", "tests:           4: 2 passed, 2 failed",
        "run time:        <t>", "verdict:         failed"},
       ""},
      // The part of a run a suite does not start (seeded) comes first in its report.
      {"four shards of one suite, one of them empty", {"shard0.jsonl", "shard1.jsonl", "shard2.jsonl", "shard3.jsonl"},
       1,
       {"vkt-run --merge: 4 reports", "  shard0.jsonl: 1 run", "  shard1.jsonl: 3 runs", "  shard2.jsonl: 2 runs",
        "  shard3.jsonl: 0 runs", "  pass: passed  <t>",
        "  seeded: skipped: -seed: required, without a default, and not given",
        "  fail: failed (exit code 1): broken at 0x10  <t>", "  logerror: passed  <t>",
        "  stray: protocol error: line 1: not a protocol line: \"stray\"  <t>",
        "  unended: protocol error: line 1: output ends inside line 1 (no line end)  <t>",
        "tests:           6: 2 passed, 1 failed, 2 protocol error, 1 skipped", "run time:        <t>",
        "verdict:         failed"},
       ""},
      {"a suite killed mid-way", {"killed.jsonl"}, 122,
       {"vkt-run --merge: 1 report",
        "  killed.jsonl: 2 runs; cut off: 1 run without a summary, no closing suite record",
        "  pass: passed  <t>", "  hang: protocol error: cut off: the report ends before its summary  <t>",
        "tests:           2: 1 passed, 1 protocol error", "run time:        <t>", "verdict:         protocol error"},
       ""},
      {"a report cut inside a line", {"truncated.jsonl"}, 122,
       {"vkt-run --merge: 1 report",
        "  truncated.jsonl: 1 run; cut off: 1 run without a summary, no closing suite record, line 5 has no line end "
        "and was left out",
        "  pass: protocol error: cut off: the report ends before its summary  <t>",
        "tests:           1: 1 protocol error", "run time:        <t>", "verdict:         protocol error"},
       ""},
      {"a test list", {"node1.jsonl", "list.jsonl"}, 120, {},
       "vkt-run: list.jsonl:1: not a vkt-run report (no reportFormat)\n"},
      {"a newer format", {"newer.jsonl"}, 120, {},
       "vkt-run: newer.jsonl:1: reportFormat 2 is newer than this vkt-run reads (1)\n"},
      {"a JUnit report", {"pass.xml"}, 120, {}, "vkt-run: pass.xml:1: not a vkt-run report (not a JSON Lines record)\n"},
      {"no such file", {"node1.jsonl", "missing.jsonl"}, 120, {},
       "vkt-run: missing.jsonl: cannot read the report: No such file or directory\n"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the merge, so that whatever is new afterwards was written by it, a temporary
    // file left behind included.
    const auto before = files();
    std::map<std::string, std::string> inputs;
    for (const auto& name : c.reports) inputs[name] = readFile(file(name));
    std::vector<std::string> arguments = {"--merge"};
    arguments.insert(arguments.end(), c.reports.begin(), c.reports.end());
    arguments.insert(arguments.end(), {"--json", "m.jsonl", "--junit", "m.xml", "--tap", "m.tap"});
    const auto merged = vktRun(arguments);
    EXPECT_EQ(merged.exitCode, c.exitCode);
    EXPECT_EQ(withoutTimes(merged.out), lines(c.out));
    EXPECT_EQ(merged.err, c.err);
    std::set<std::string> written = files();
    for (const auto& name : before) written.erase(name);
    // A refused merge writes none of the three outputs it was asked for, even when the first
    // report is a good one, as with node1.jsonl before list.jsonl.
    const std::set<std::string> expected =
        c.exitCode == 120 ? std::set<std::string>() : std::set<std::string>{"m.jsonl", "m.tap", "m.xml"};
    EXPECT_EQ(written, expected);
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(readFile(file(name)), bytes) << name;
    // Left in place, these would be in the next case's before, be taken out of its written and
    // make its check fail. After a refused merge there is nothing to delete, and remove just
    // returns false.
    for (const char* name : {"m.jsonl", "m.xml", "m.tap"}) std::filesystem::remove(file(name));
  }
}

// Readers nobody here wrote see each host's runs apart: junitparser a testsuite per host with
// distinct testcase names, TAP::Parser distinct test points.
TEST_F(VktRunMerge, ReadersOfTheMergedReportsTellTheHostsApart) {
  // Both hosts run the same three tests, so the bare names would occur twice; the merge has to
  // make pass into pass@node1 and pass@node2.
  for (const char* host : {"node1", "node2"})
    report(std::string(host) + ".jsonl", {"--all", "--filter", "pass|seeded|fail", "./fake"}, host);
  const auto merged = vktRun({"--merge", "node1.jsonl", "node2.jsonl", "--junit", "m.xml", "--tap", "m.tap"});
  EXPECT_EQ(merged.exitCode, 1) << merged.err;
  EXPECT_EQ(junitRead("m.xml"), lines({
                                    "testsuites tests=6 failures=2 errors=0 skipped=2",
                                    "testsuite fake@node1 tests=3 failures=1 errors=0 skipped=1",
                                    "  fake / seeded@node1: skipped: -seed: required, without a default, and not given",
                                    "  fake / pass@node1: passed",
                                    "  fake / fail@node1: failure[failed]: broken at 0x10",
                                    "testsuite fake@node2 tests=3 failures=1 errors=0 skipped=1",
                                    "  fake / seeded@node2: skipped: -seed: required, without a default, and not given",
                                    "  fake / pass@node2: passed",
                                    "  fake / fail@node2: failure[failed]: broken at 0x10",
                                }));
  // A report on standard output: the summary goes to standard error.
  const auto toOutput = vktRun({"--merge", "node1.jsonl", "node2.jsonl", "--tap", "-"});
  EXPECT_EQ(toOutput.exitCode, 1);
  EXPECT_EQ(toOutput.out, readFile(file("m.tap")));
  // Compared with its times left in: two merges of the same reports must print the same run time,
  // so it has to come from the reports and not from the merge's own clock.
  EXPECT_EQ(toOutput.err, merged.out);
  // A merged report merged again keeps its names.
  vktRun({"--merge", "node1.jsonl", "node2.jsonl", "--json", "m.jsonl"});
  // The names in m.jsonl already carry their host, and pass@node1 must not gain a second one. The
  // runs of both hosts now come from one file and still have to be grouped by host.
  const auto twice = vktRun({"--merge", "m.jsonl"});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(withoutTimes(twice.out),
            lines({"vkt-run --merge: 1 report", "  m.jsonl: 6 runs", "fake@node1:",
                   "  seeded@node1: skipped: -seed: required, without a default, and not given",
                   "  pass@node1: passed  <t>", "  fail@node1: failed (exit code 1): broken at 0x10  <t>", "fake@node2:",
                   "  seeded@node2: skipped: -seed: required, without a default, and not given",
                   "  pass@node2: passed  <t>", "  fail@node2: failed (exit code 1): broken at 0x10  <t>",
                   "tests:           6: 2 passed, 2 failed, 2 skipped", "run time:        <t>",
                   "verdict:         failed"}));

  // --quiet as for a suite: the failures, the counts and the verdict.
  const auto quiet = vktRun({"--merge", "node1.jsonl", "node2.jsonl", "-q"});
  // Gone are the heading, the line for each report, the runs that passed or were skipped, and the
  // run time; the name of a host still stands above its failures.
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(withoutTimes(quiet.out), lines({"fake@node1:", "  fail@node1: failed (exit code 1): broken at 0x10  <t>",
                              "fake@node2:", "  fail@node2: failed (exit code 1): broken at 0x10  <t>",
                              "tests:           6: 2 passed, 2 failed, 2 skipped", "verdict:         failed"}));

  // A report merged is never written over.
  const std::string node1 = readFile(file("node1.jsonl"));
  // ./node1.jsonl and node1.jsonl differ as text but name one file, so comparing the names as they
  // were given would not be enough to refuse this.
  const auto over = vktRun({"--merge", "node1.jsonl", "node2.jsonl", "--json", "./node1.jsonl"});
  EXPECT_EQ(over.exitCode, 120);
  EXPECT_EQ(over.out, "");
  EXPECT_EQ(over.err, "vkt-run: --json ./node1.jsonl is the report node1.jsonl that it merges: the reports merged are "
                      "only read\n");
  EXPECT_EQ(readFile(file("node1.jsonl")), node1);
  // What junitRead prints does not include the hostname attribute, so the XML text itself is
  // searched for it.
  const std::string junit = readFile(file("m.xml"));
  for (const char* host : {"node1", "node2"})
    EXPECT_NE(junit.find(std::string("hostname=\"") + host + "\""), std::string::npos) << junit;
  // m.tap is still that of the first merge; the later ones sent their TAP to standard output or
  // wrote none. TAP counts a skipped test point as ok, so "passed 4" is two passes and two skips,
  // and "skipped 2" counts those skips once more.
  EXPECT_EQ(tapRead("m.tap"),
            lines({
                "version 13",
                "planned 6 run 6 passed 4 failed 2 skipped 2",
                "ok 1 - seeded@node1 [SKIP: -seed: required, without a default, and not given]",
                "ok 2 - pass@node1",
                "not ok 3 - fail@node1 {verdict: failed, exitCode: 1, vktRunExitCode: 1, firstError: broken at 0x10}",
                "ok 4 - seeded@node2 [SKIP: -seed: required, without a default, and not given]",
                "ok 5 - pass@node2",
                "not ok 6 - fail@node2 {verdict: failed, exitCode: 1, vktRunExitCode: 1, firstError: broken at 0x10}",
            }));
}

}  // namespace
}  // namespace vkt::test
