/*
 * Runs vkt-run as a child process against small shell scripts that play test executables, and
 * compares its exit code, standard output, standard error and report files with expected text. The
 * fixture puts an executable script, fake, and the catalog it answers with, answer.txt, into a
 * folder; a test may then add programs and suite files or replace the catalog, and must do so
 * before it starts vkt-run. Reports are read back from that folder, the JUnit and TAP ones also
 * through Python, Perl and prove, so a report must satisfy a parser as well as match the text.
 * Durations differ from run to run, so text that holds them goes through withoutTimes(), which
 * puts <t> in their place. Where many inputs share the same checks, a table of Case rows feeds one
 * loop, and SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// A test executable played by a shell script, each -subtest with its own kind of ending.
const std::string kScript = kScriptedTestHead + R"(case $t in
  pass|seeded) echo 'UpdatePercentage 100'; echo EndOfTest ;;
  fail) echo 'LogMessage 7 256 "broken at 0x10" "" ""'; echo EndOfTest; exit 1 ;;
  crash) kill -SEGV $$ ;;
  stray) echo stray; echo EndOfTest ;;
  hang) echo 'UpdatePercentage 1'; : > "$(dirname "$0")/hang.started"; sleep 30 ;;
  long*) echo EndOfTest ;;
esac
)";

// The order of the TEST entries matters: listings, summaries and reports are expected in this
// order, whichever test ends first. The argument of pass has a Value, so pass runs without it; the
// one of seeded is required and has none, so seeded is skipped unless -seed is given. The inner
// quotes and the bare & in the description of seeded are not well-formed XML, and the listing must
// still show them unchanged.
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

// GoogleTest builds a new fixture object for every TEST_F, so folder_ is constructed again for
// each test, and SetUp() fills it before the body runs. Within one test the folder is shared by
// all its runs, so a later run finds the files an earlier one left.
class VktRunSuite : public ::testing::Test {
 protected:
  // The catalog lives in a file of its own beside the script, which lets a test change what fake
  // answers by overwriting answer.txt and leaving the script alone.
  void SetUp() override {
    folder_.writeFile("fake", kScript);
    folder_.writeFile("answer.txt", kAnswer);
    // A written file is not executable by itself, and the tests start this one as ./fake. The call
    // replaces the whole mode with read, write and execute for the owner.
    std::filesystem::permissions(folder_.path() / "fake", std::filesystem::perms::owner_all);
  }
  // The run takes place in the fixture's folder, so relative names in the arguments, such as
  // ./fake or suite.xml, mean files there, and file() finds the same ones afterwards.
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  // vkt-run with the arguments, sent SIGTERM once the marker file appears (at most 90 s on).
  ProcessResult vktRunInterruptedAt(const std::string& marker, const std::string& arguments) {
    // The exec makes vkt-run take over the background subshell, so $! is its own process id and
    // the signal reaches it, not a shell around it. The loop polls 9000 times at 0.01 s, which
    // gives the 90 s, and then sends the signal even if the marker never came. The closing wait
    // makes the shell's exit code that of vkt-run. The arguments are pasted into the command line
    // as they are, so a caller must quote characters such as | for the shell.
    return runTool("/bin/sh",
                   {"-c", std::string("(exec ") + VKT_RUN + " " + arguments + ") & pid=$!; i=0; while [ ! -e " + marker +
                              " ] && [ $i -lt 9000 ]; do sleep 0.01; i=$((i+1)); done; kill -TERM $pid; wait $pid"},
                   dir());
  }
  // A program that answers -catalog=true with the shell commands given, and nothing else.
  void writeProgram(const std::string& name, const std::string& commands) {
    // The commands get a first line naming the shell, so the file can be started directly like a
    // compiled program.
    folder_.writeFile(name, "#!/bin/sh\n" + commands + "\n");
    std::filesystem::permissions(folder_.path() / name, std::filesystem::perms::owner_all);
  }
  // The JUnit report as junitparser reads it; no spool is left beside it.
  std::string junitRead(const char* report) {
    // The checks here are EXPECT and not ASSERT because GoogleTest's ASSERT macros return without
    // a value, which does not compile in a function that returns a string.
    EXPECT_FALSE(std::filesystem::exists(file(report) + ".spool"));
    // A nonzero exit code means the Python script could not read the report; its standard error is
    // then added to the failure message.
    const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file(report)}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return withoutTimes(read.out);
  }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  // Holds every input and output of the test; dir() and file() only build paths into it, so it has
  // to outlive each run.
  DriverFolder folder_;
};

// The description starts at column 16: pass is followed by 12 spaces, seeded by 10. No test runs
// here, so the durations need no masking.
TEST_F(VktRunSuite, ListsTheTestsFromTheProgramsOwnAnswer) {
  const auto run = vktRun({"--list", "./fake"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, lines({"pass            Passes", "seeded          Needs a \"seed\" & more", "fail            Fails",
                            "crash           Crashes", "stray           Writes a stray line", "hang            Never ends"}));

  // The pattern ^s picks seeded and stray out of the six tests, and the dash sends the records to
  // standard output in place of the readable listing.
  const auto json = vktRun({"--list", "--json", "-", "--filter", "^s", "./fake"});
  EXPECT_EQ(json.exitCode, 0);
  std::istringstream records(json.out);
  std::vector<Json> tests;
  // Each line is parsed alone, so a record spread over two lines would throw here and fail the
  // test.
  for (std::string line; std::getline(records, line);) tests.push_back(Json::parse(line));
  // An ASSERT, because the lines below index into the vector and must not run when it is shorter.
  ASSERT_EQ(tests.size(), 2u);
  // Comparing the whole object also catches extra fields: a missing Value becomes an empty
  // default, Required keeps its text "yes" and is no boolean, and the Low of the catalog does not
  // appear.
  EXPECT_EQ(tests[0], Json::parse(R"({"type":"test","program":"./fake","name":"seeded","description":"Needs a \"seed\" & more",
      "arguments":[{"name":"-seed","type":"uint","default":"","required":"yes","description":"No default"}]})"));
  EXPECT_EQ(tests[1]["name"], "stray");
}

// /bin/false ignores its arguments and exits with 1, so it stands for a program that cannot
// answer. Given alone on the command line, its own exit code becomes that of vkt-run, and no
// summary is printed; a program from a suite file gives 125 instead.
TEST_F(VktRunSuite, AProgramWithoutACatalogAnswerEndsTheSuiteBeforeAnyTest) {
  const auto run = vktRun({"--all", "/bin/false"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vkt-run: /bin/false -catalog=true gave no catalog: failed, exit code 1\n");
}

// The reports of a single program without a catalog still say why, whole.
TEST_F(VktRunSuite, AProgramWithoutACatalogAnswerLeavesWholeReports) {
  // The same call as in the test above, now with reports: standard output must stay empty and
  // standard error must keep the same single line, whatever is written to the files.
  const auto run = vktRun({"--all", "--junit", "suite.xml", "--json", "suite.jsonl", "/bin/false"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  const std::string reason = "/bin/false -catalog=true gave no catalog: failed, exit code 1";
  EXPECT_EQ(run.err, "vkt-run: " + reason + "\n");
  const auto records = jsonLines(readFile(file("suite.jsonl")));
  // Three records are a start and a summary for the one entry, then the suite record; the indexes
  // below rely on that number.
  ASSERT_EQ(records.size(), 3u);
  // The entry is called false, after the last part of the program's path. With no test to run, the
  // command recorded is the catalog question itself and the subtest is empty.
  EXPECT_EQ(records[0], Json::parse(R"({"type":"start","test":"false","reportFormat":1,"command":["/bin/false","-catalog=true"],
                                        "program":"/bin/false","subtest":""})"));
  EXPECT_EQ(records[1]["verdict"], "could not start");
  EXPECT_EQ(records[1]["startError"], reason);
  // The expected object has no startTime, host, platform or runSeconds, although a suite record
  // read line by line in RunsEveryTestOnceWithOneSummaryAndOneReport has them; jsonLines()
  // therefore hands out records without these varying fields. The firstError is the reason with
  // the verdict put before it.
  EXPECT_EQ(records[2], Json::parse(R"({"type":"suite","tests":1,"verdict":"could not start","vktRunExitCode":1,
      "reportFormat":1,"counts":{"could not start":1},"failures":[{"test":"false","verdict":"could not start",
      "firstError":"could not start: /bin/false -catalog=true gave no catalog: failed, exit code 1"}]})"));
  // A program that could not start counts as an error in JUnit terms, not as a failure, so the two
  // counters must not be swapped.
  EXPECT_EQ(junitRead("suite.xml"), lines({
                                         "testsuites tests=1 failures=0 errors=1 skipped=0",
                                         "testsuite false tests=1 failures=0 errors=1 skipped=0",
                                         "  false / false: error[could not start]: could not start: " + reason,
                                     }));

  // Listing takes the same exit code and message as running, but its JSON file must exist and be
  // empty, with no start, summary or suite record.
  const auto list = vktRun({"--list", "--json", "list.jsonl", "/bin/false"});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.err, "vkt-run: " + reason + "\n");
  EXPECT_EQ(readFile(file("list.jsonl")), "");  // no test: JSON Lines of no line
}

// A program of a suite whose catalog cannot be had, whatever the reason, is one entry named
// after it; every other program's tests still run, and every report is whole.
TEST_F(VktRunSuite, AProgramWithoutACatalogIsOneEntryAndTheOthersStillRun) {
  // A null commands means that no such file is written, which gives the case of a program that
  // does not exist. The extra arguments go to vkt-run, not to the program.
  struct Case { const char* program; const char* commands; std::vector<std::string> extra; const char* reason; };
  // Each row is another way to give no catalog: missing file, plain failure, an answer of the
  // wrong kind with exit code 0, a signal, and a timeout. The codes for signals are 128 plus the
  // signal number: 139 is 128 + 11 for SIGSEGV, 143 is 128 + 15 for the SIGTERM that ends the
  // sleeper.
  const Case kCases[] = {
      {"nope", nullptr, {}, "./nope -catalog=true gave no catalog: could not start, ./nope: No such file or directory"},
      {"silent", "exit 1", {}, "./silent -catalog=true gave no catalog: failed, exit code 1"},
      {"babble", "echo hello", {}, "./babble -catalog=true gave no catalog: no DIAGNOSTIC line in its answer, exit code 0"},
      {"crasher", "kill -SEGV $$", {}, "./crasher -catalog=true gave no catalog: crashed, exit code 139"},
      {"sleeper", "exec sleep 30", {"--timeout", "1"}, "./sleeper -catalog=true gave no catalog: timed out, exit code 143"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    const std::string program = c.program;
    if (c.commands) writeProgram(program, c.commands);
    // The program without a catalog comes first, so fake/pass can only appear if the suite went on
    // after it.
    folder_.writeFile("suite.txt", "./" + program + "\n./fake\n");
    // The filter leaves one test of fake. It does not remove the entry of the other program,
    // although a name such as silent does not match ^pass$.
    std::vector<std::string> arguments = {"--all", "--suite", "suite.txt", "--filter", "^pass$", "--junit", "suite.xml",
                                          "--json", "suite.jsonl"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const auto run = vktRun(arguments);
    // The same code for every row: here the program's own 0, 1, 139 or 143 shows only in the
    // reason.
    EXPECT_EQ(run.exitCode, 125);
    EXPECT_EQ(run.err, "vkt-run: " + std::string(c.reason) + "\n");
    // With a suite file the programs are listed under the heading and each has its own block, with
    // test names carrying the program as a prefix, as in fake/pass. The entry of a program without
    // a catalog has the bare program name.
    EXPECT_EQ(withoutTimes(run.out), lines({
                                         "vkt-run --all:",
                                         "  ./" + program,
                                         "  ./fake",
                                         program + ":",
                                         "  " + program + ": could not start: " + c.reason + "  <t>",
                                         "fake:",
                                         "  fake/pass: passed  <t>",
                                         "tests:           2: 1 passed, 1 could not start",
                                         "run time:        <t>",
                                         "verdict:         could not start",
                                     }));

    // Keyed by test name, so the checks below do not depend on the order of the summary records.
    std::map<std::string, Json> summaries;
    const auto records = jsonLines(readFile(file("suite.jsonl")));
    ASSERT_FALSE(records.empty());
    // Only summary records are collected; start and suite records pass through unused, and the
    // suite record is checked apart as the last one.
    for (const Json& record : records)
      if (record["type"] == "summary") summaries[record["test"]] = record;
    // Guards the lookups below: operator[] on a map would quietly add a null entry for a name that
    // is not there.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[program]["verdict"], "could not start");
    EXPECT_EQ(summaries[program]["startError"], c.reason);
    EXPECT_EQ(summaries[program]["vktRunExitCode"], 125);
    EXPECT_EQ(summaries["fake/pass"]["verdict"], "passed");
    Json suite = Json::parse(R"({"type":"suite","tests":2,"verdict":"could not start","vktRunExitCode":125,
        "reportFormat":1,"counts":{"passed":1,"could not start":1}})");
    // The braces are exact: the outer pair makes an array, the next one an object, and the inner
    // pairs its members. One level fewer would give an object where the report has a list holding
    // one failure.
    suite["failures"] = {{{"test", program}, {"verdict", "could not start"}, {"firstError", "could not start: " + std::string(c.reason)}}};
    // The suite record has to close the file, since its counts cover all entries before it.
    EXPECT_EQ(records.back(), suite);

    // Each program is a testsuite of its own, and the error of the first must not be counted in
    // that of fake.
    EXPECT_EQ(junitRead("suite.xml"), lines({
                                           "testsuites tests=2 failures=0 errors=1 skipped=0",
                                           "testsuite " + program + " tests=1 failures=0 errors=1 skipped=0",
                                           "  " + program + " / " + program +
                                               ": error[could not start]: could not start: " + c.reason,
                                           "testsuite fake tests=1 failures=0 errors=0 skipped=0",
                                           "  fake / fake/pass: passed",
                                       }));
  }
}

// One summary and one report for the whole suite; its exit code by the same precedence as
// a single run's, the first test of the highest row deciding.
TEST_F(VktRunSuite, ExitCodeFollowsThePrecedenceOfItsTests) {
  // The exit code and the verdict belong together: both come from the same deciding test, so a row
  // that changes one will normally change the other.
  struct Case { const char* filter; std::vector<std::string> extra; int exitCode; const char* verdict; };
  // Read downwards, the rows rank the verdicts: a protocol error outweighs a pass, a failure
  // outweighs a protocol error, a crash outweighs a failure, and a timeout outweighs a crash. In
  // the fail|crash row, for example, the result is 139, which is 128 + 11 for SIGSEGV, and not the
  // 1 of fail. The largest number does not win: 1 beats 122, and 124 beats 139.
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
    // With four jobs the tests may end in any order, so the result has to come from the ranking
    // and not from which test ended first or last.
    std::vector<std::string> arguments = {"--all", "-j", "4", "--filter", c.filter};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    arguments.push_back("./fake");
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    // The line break after the verdict makes the match whole, so a longer verdict that begins with
    // the same word would not pass.
    EXPECT_NE(run.out.find(std::string("verdict:         ") + c.verdict + "\n"), std::string::npos) << run.out;
  }
}

TEST_F(VktRunSuite, RunsEveryTestOnceWithOneSummaryAndOneReport) {
  // The arguments after ./fake go to each test. The -subtest among them cannot choose a test in a
  // suite; it stays in the heading, and the commands checked below end in the subtest of their own
  // test.
  const auto run = vktRun({"--all", "-j", "4", "--timeout", "1", "--json", "suite.jsonl", "--junit", "suite.xml",
                           "./fake", "-size=8", "-subtest=ignored"});
  // The hanging test decides the code, as a timeout outranks the crash, the failure and the
  // protocol error of the others.
  EXPECT_EQ(run.exitCode, 124);
  // The lines follow the catalog although four jobs run at once. The skipped test has a reason but
  // no duration, since nothing was started for it.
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

  // The file is split by hand here and not with jsonLines(), because the fields that vary are
  // looked at below too.
  std::istringstream records(readFile(file("suite.jsonl")));
  std::map<std::string, std::string> verdicts;
  std::size_t starts = 0;
  Json last;
  for (std::string line; std::getline(records, line);) {
    // After the loop, last holds the final record of the file, which is compared as the suite
    // record below.
    last = Json::parse(line);
    if (last["type"] == "start") {
      ++starts;
      // The record must show the command of its own test, with the shared -size=8 directly after
      // the program and the test's own -subtest at the very end.
      EXPECT_EQ(last["command"].back(), "-subtest=" + last["test"].get<std::string>());
      EXPECT_EQ(last["command"][1], "-size=8");
    }
    if (last["type"] == "summary") verdicts[last["test"]] = last["verdict"];
  }
  // Six starts for five processes: the skipped test gets a start record and a summary too, so
  // every test of the catalog can be found in the file.
  EXPECT_EQ(starts, 6u);
  EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"pass", "passed"}, {"seeded", "skipped"}, {"fail", "failed"},
                                                           {"crash", "crashed"}, {"stray", "protocol error"},
                                                           {"hang", "timed out"}}));
  // The time, host and run time are copied from the record into the expected text, so their values
  // are not checked, only that they are there and that the first two are strings. Passed and
  // skipped tests are counted but not listed under failures. A failed test gives its own message
  // as firstError, while the others begin with the verdict.
  EXPECT_EQ(last, Json::parse(R"({"type":"suite","tests":6,"verdict":"timed out","vktRunExitCode":124,"reportFormat":1,
      "startTime":")" + last["startTime"].get<std::string>() + R"(","host":")" + last["host"].get<std::string>() +
                              R"(","platform":"posix","runSeconds":)" + last["runSeconds"].dump() + R"(,
      "counts":{"passed":1,"failed":1,"crashed":1,"protocol error":1,"timed out":1,"skipped":1},
      "failures":[{"test":"fail","verdict":"failed","firstError":"broken at 0x10"},
                  {"test":"crash","verdict":"crashed","firstError":"crashed: SIGSEGV"},
                  {"test":"stray","verdict":"protocol error","firstError":"protocol error: line 1: not a protocol line: \"stray\""},
                  {"test":"hang","verdict":"timed out","firstError":"timed out: still running after 1.00 s"}]})"));

  // Read directly and not through junitRead(); the two failures are fail and stray, the two errors
  // crash and hang, which with one skipped and one passed test make the six.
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

// TAP of a mixed suite as prove's own parser reads it back: one test point per run with the
// summary's names and counts, to a file, or to standard output with the summary on standard error.
TEST_F(VktRunSuite, WritesTapThatTapParserAndProveReadBack) {
  // One expected text for both rounds of the loop: sending the report to standard output may move
  // the summary, but must not change it.
  const std::string summary = lines({
      "vkt-run --all: ./fake",
      "  pass: passed  <t>",
      "  seeded: skipped: -seed: required, without a default, and not given",
      "  fail: failed (exit code 1): broken at 0x10  <t>",
      "  hang: timed out: still running after <t>  <t>",
      "tests:           4: 1 passed, 1 failed, 1 timed out, 1 skipped",
      "run time:        <t>",
      "verdict:         timed out",
  });
  // A skipped test is an ok point with a SKIP directive and has no block below it. The hanging
  // test was ended from outside and has no exit code of its own, so exitCode is ~, the YAML null,
  // while vktRunExitCode still gives 124.
  const std::string tap = lines({
      "TAP version 13",
      "1..4",
      "ok 1 - pass",
      "ok 2 - seeded # SKIP -seed: required, without a default, and not given",
      "not ok 3 - fail",
      "  ---",
      "  verdict: \"failed\"",
      "  exitCode: 1",
      "  vktRunExitCode: 1",
      "  firstError: \"broken at 0x10\"",
      "  ...",
      "not ok 4 - hang",
      "  ---",
      "  verdict: \"timed out\"",
      "  exitCode: ~",
      "  vktRunExitCode: 124",
      "  firstError: \"timed out: still running after <t>\"",
      "  ...",
  });
  // The first round writes the file itself, the second writes to standard output; from there on
  // both go through the same checks.
  for (const std::string report : {"suite.tap", "-"}) {
    SCOPED_TRACE(report);
    const bool onOutput = report == "-";
    const auto run = vktRun({"--all", "-j", "4", "--timeout", "1", "--filter", "pass|seeded|fail|hang", "--tap", report,
                             "./fake"});
    EXPECT_EQ(run.exitCode, 124);
    // Saving the output under the same name replaces the report of the first round, so the parsers
    // below do not read the old one again.
    if (onOutput) folder_.writeFile("suite.tap", run.out);
    // The summary is on standard error only when the report takes standard output; otherwise
    // standard error has to be empty, which the next check covers.
    EXPECT_EQ(withoutTimes(onOutput ? run.err : run.out), summary);
    EXPECT_EQ(onOutput ? "" : run.err, "");
    EXPECT_EQ(withoutTimes(readFile(file("suite.tap"))), tap);

    // Here the report is judged by a parser: passed 2 includes the skipped test, because TAP
    // counts a skipped point as ok, so 2 passed and 2 failed make the 4 that were planned.
    const auto parsed = runTool("/usr/bin/perl", {VKT_TAP_SUMMARY, file("suite.tap")}, dir());
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(withoutTimes(parsed.out),
              lines({
                  "version 13",
                  "planned 4 run 4 passed 2 failed 2 skipped 1",
                  "ok 1 - pass",
                  "ok 2 - seeded [SKIP: -seed: required, without a default, and not given]",
                  "not ok 3 - fail {verdict: failed, exitCode: 1, vktRunExitCode: 1, firstError: broken at 0x10}",
                  "not ok 4 - hang {verdict: timed out, exitCode: ~, vktRunExitCode: 124, firstError: timed out: "
                  "still running after <t>}",
              }));
    // With -e cat, prove runs cat on the file and takes what it prints as the output of a test.
    // The exit code 1 therefore comes from the two failed points, as cat itself ends with 0, shown
    // as Wstat: 0 below.
    const auto proved = runTool("/usr/bin/prove", {"-e", "cat", "suite.tap"}, dir());
    EXPECT_EQ(proved.exitCode, 1) << proved.err;
    // The rest of this line holds timings and processor use, which differ each time. The dot does
    // not match a line break, so the replacement ends with the line and leaves the result below it
    // in place.
    static const std::regex kTimings("Files=1, Tests=4, .*\n");
    EXPECT_EQ(std::regex_replace(proved.out, kTimings, "Files=1, Tests=4, <t>\n"),
              lines({
                  "suite.tap .. ",
                  "Failed 2/4 subtests ",
                  "\t(less 1 skipped subtest: 1 okay)",
                  "",
                  "Test Summary Report",
                  "-------------------",
                  "suite.tap (Wstat: 0 Tests: 4 Failed: 2)",
                  "  Failed tests:  3-4",
                  "Files=1, Tests=4, <t>",
                  "Result: FAIL",
              }));
  }
}

// A single run is one test point; a `#` or `\` in its name is escaped, so no name reads as a
// directive.
TEST_F(VktRunSuite, ASingleRunIsOneTapTestPoint) {
  // The fields tap and parsed hold only what differs between rows; the version and plan lines are
  // put before them in the loop.
  struct Case { std::vector<std::string> arguments; int exitCode; std::vector<std::string> tap; const char* parsed; };
  const Case kCases[] = {
      {{"--name", "crc #2 \\# SKIP", "./fake", "-subtest=pass"}, 0,
       {"ok 1 - crc \\#2 \\\\\\# SKIP"}, "planned 1 run 1 passed 1 failed 0 skipped 0\nok 1 - crc \\#2 \\\\\\# SKIP\n"},
      {{"./fake", "-subtest=crash"}, 139,
       {"not ok 1 - crash", "  ---", "  verdict: \"crashed\"", "  exitCode: ~", "  vktRunExitCode: 139",
        "  firstError: \"crashed: SIGSEGV\"", "  ..."},
       "planned 1 run 1 passed 0 failed 1 skipped 0\n"
       "not ok 1 - crash {verdict: crashed, exitCode: ~, vktRunExitCode: 139, firstError: crashed: SIGSEGV}\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tap.front());
    // The options of vkt-run have to stand before the program, since what follows the program is
    // passed on to it.
    std::vector<std::string> arguments = {"--tap", "run.tap"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    std::vector<std::string> tap = {"TAP version 13", "1..1"};
    tap.insert(tap.end(), c.tap.begin(), c.tap.end());
    // Compared without masking: neither row's report holds a duration, so any time that appears in
    // it is a difference.
    EXPECT_EQ(readFile(file("run.tap")), lines(tap));
    const auto parsed = runTool("/usr/bin/perl", {VKT_TAP_SUMMARY, file("run.tap")}, dir());
    EXPECT_EQ(parsed.out, std::string("version 13\n") + c.parsed) << parsed.err;
    // prove answers 1 for a failed point whatever the code of the run was, so the 139 of the crash
    // becomes 1 here.
    EXPECT_EQ(runTool("/usr/bin/prove", {"-e", "cat", "run.tap"}, dir()).exitCode, c.exitCode ? 1 : 0);
  }
}

// `-` is standard output for every report, in a single run and a suite alike; the summary then
// goes to standard error, and no file named `-` is made.
TEST_F(VktRunSuite, EachReportGoesToStandardOutputForADash) {
  // The two starts are prefixes: reportStart has to open standard output and summaryStart standard
  // error, and what follows them is left open because it holds times.
  struct Case { std::vector<std::string> arguments; const char* reportStart; const char* summaryStart; };
  const Case kCases[] = {
      {{"--json", "-", "./fake", "-subtest=pass"}, "{\"type\":\"start\",", "vkt-run: ./fake -subtest=pass\n"},
      {{"--junit", "-", "./fake", "-subtest=pass"}, "<?xml version=\"1.0\"", "vkt-run: ./fake -subtest=pass\n"},
      {{"--tap", "-", "./fake", "-subtest=pass"}, "TAP version 13\n1..1\nok 1 - pass\n", "vkt-run: ./fake -subtest=pass\n"},
      {{"--all", "--filter", "^pass$", "--json", "-", "./fake"}, "{\"type\":\"start\",", "vkt-run --all: ./fake\n"},
      {{"--all", "--filter", "^pass$", "--junit", "-", "./fake"}, "<?xml version=\"1.0\"", "vkt-run --all: ./fake\n"},
  };
  for (const Case& c : kCases) {
    // The third argument from the end tells the suite rows apart, which all begin with --all: for
    // the JSON row it is --json. In the single runs it is the dash, after the name of the report.
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments[c.arguments.size() - 3]);
    const auto run = vktRun(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match only at the very beginning, so this is a test for a prefix;
    // one stray character before the report would make it fail.
    EXPECT_EQ(run.out.rfind(c.reportStart, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.summaryStart, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("verdict:         passed\n"), std::string::npos) << run.err;
    // Together with the check above, this shows that the summary moved and was not printed twice;
    // a copy behind the report would spoil it for a parser.
    EXPECT_EQ(run.out.find("verdict:"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(file("-")));
  }
}

// A test parameter left out of a suite's command line is the harness's fault: each test that
// says so is an error with its own exit code, not a failure of the device.
TEST_F(VktRunSuite, AMissingTestParameterOrRefusedArgumentsAreAnErrorNotAFailure) {
  // The order of the case blocks matters. The catalog is answered first, with no parameter needed;
  // then -itrations is refused, even when -dev is given; then -dev alone passes; and the last
  // lines are reached only without it. Both refusals exit with 1 just like an ordinary failure, so
  // the verdict has to come from the lines printed and not from the exit code.
  writeProgram("cpudiag",
               "case \"$*\" in *-catalog=true*) printf '<DIAGNOSTIC Name=\"cpudiag\" Version=\"1\" FileName=\"cpudiag\">\\n"
               "\\t<TEST Name=\"crc\" FileName=\"cpudiag\" Description=\"CRC\" >\\n</TEST>\\n"
               "\\t<TEST Name=\"walk\" FileName=\"cpudiag\" Description=\"Walk\" >\\n</TEST>\\n</DIAGNOSTIC>\\n'; exit 0 ;; esac\n"
               "case \"$*\" in *-itrations=*) echo 'TestFailed 4101 \"Arguments not valid: 1 violation(s)\"'\n"
               "  echo 'LogMessage 8 11 \"-itrations=5: not an argument of any test of the catalog\" \"\" \"0x1005\"'\n"
               "  echo EndOfTest; exit 1 ;; esac\n"
               "case \"$*\" in *-dev=*) echo EndOfTest; exit 0 ;; esac\n"
               "echo 'TestFailed 4097 \"Required parameter not found: -dev\"'\n"
               "echo 'LogMessage 8 10 \"-dev\" \"\" \"0x1001\"'; echo EndOfTest; exit 1");
  // summary leaves out the heading, which depends on the arguments and is built in the loop.
  struct Case { std::vector<std::string> arguments; int exitCode; std::vector<std::string> summary; std::vector<std::string> junit; };
  // The first two rows must give 118 and count as errors in JUnit. The last row uses the same
  // program with a complete command line, which shows that the errors come from the arguments
  // alone.
  const Case kCases[] = {
      {{"-quick=true"}, 118,
       {"  crc: error: Required parameter not found: -dev (the harness's command line)  <t>",
        "  walk: error: Required parameter not found: -dev (the harness's command line)  <t>",
        "tests:           2: 2 error", "run time:        <t>", "verdict:         error"},
       {"testsuites tests=2 failures=0 errors=2 skipped=0", "testsuite cpudiag tests=2 failures=0 errors=2 skipped=0",
        "  cpudiag / crc: error[error]: error: Required parameter not found: -dev (the harness's command line)",
        "  cpudiag / walk: error[error]: error: Required parameter not found: -dev (the harness's command line)"}},
      {{"-dev=cpu0", "-itrations=5"}, 118,
       {"  crc: error: Arguments not valid: 1 violation(s) (the harness's command line)  <t>",
        "  walk: error: Arguments not valid: 1 violation(s) (the harness's command line)  <t>",
        "tests:           2: 2 error", "run time:        <t>", "verdict:         error"},
       {"testsuites tests=2 failures=0 errors=2 skipped=0", "testsuite cpudiag tests=2 failures=0 errors=2 skipped=0",
        "  cpudiag / crc: error[error]: error: Arguments not valid: 1 violation(s) (the harness's command line)",
        "  cpudiag / walk: error[error]: error: Arguments not valid: 1 violation(s) (the harness's command line)"}},
      {{"-dev=cpu0"}, 0,
       {"  crc: passed  <t>", "  walk: passed  <t>", "tests:           2: 2 passed", "run time:        <t>",
        "verdict:         passed"},
       {"testsuites tests=2 failures=0 errors=0 skipped=0", "testsuite cpudiag tests=2 failures=0 errors=0 skipped=0",
        "  cpudiag / crc: passed", "  cpudiag / walk: passed"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments = {"--all", "--junit", "suite.xml", "./cpudiag"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The heading repeats the arguments as given, each after one space: the second row gives
    // ./cpudiag -dev=cpu0 -itrations=5.
    std::string given;
    for (const auto& argument : c.arguments) given += " " + argument;
    std::vector<std::string> summary = {"vkt-run --all: ./cpudiag" + given};
    summary.insert(summary.end(), c.summary.begin(), c.summary.end());
    EXPECT_EQ(withoutTimes(run.out), lines(summary));
    EXPECT_EQ(junitRead("suite.xml"), lines(c.junit));
  }
}

// The counterpart to the skipped seeded in the other tests: the same test and catalog, but with
// -seed on the command line the requirement is met and it runs.
TEST_F(VktRunSuite, ARequiredArgumentGivenLetsItsTestRun) {
  const auto run = vktRun({"--all", "--filter", "seeded", "./fake", "-seed=3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(withoutTimes(run.out).find("  seeded: passed  <t>\n"), std::string::npos) << run.out;
}

// Several programs: a suite file, one program and its arguments per line.
TEST_F(VktRunSuite, ASuiteFileRunsSeveralPrograms) {
  // copy_file takes the permissions along on POSIX, so the copy can be started without another
  // call to set them.
  std::filesystem::copy_file(folder_.path() / "fake", folder_.path() / "other");
  // The comment and the empty line must not become programs. Only the second program gets -seed,
  // so seeded is skipped under fake and passes under other, which shows that arguments stay with
  // their own line.
  folder_.writeFile("suite.txt", "# the quick ones\n./fake -size=4\n\n./other -seed=1\n");
  const auto run = vktRun({"--all", "--suite", "suite.txt", "--filter", "pass|seeded", "--junit", "suite.xml"});
  // The skipped test does not change the result: three passes and one skip still give 0 and the
  // verdict passed.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all:",
                                       "  ./fake -size=4",
                                       "  ./other -seed=1",
                                       "fake:",
                                       "  fake/pass: passed  <t>",
                                       "  fake/seeded: skipped: -seed: required, without a default, and not given",
                                       "other:",
                                       "  other/pass: passed  <t>",
                                       "  other/seeded: passed  <t>",
                                       "tests:           4: 3 passed, 1 skipped",
                                       "run time:        <t>",
                                       "verdict:         passed",
                                   }));
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  // Only the second program's line is looked for, to show that its counts are kept apart from the
  // skipped test of the first.
  EXPECT_NE(read.out.find("testsuite other tests=2 failures=0 errors=0 skipped=0\n"), std::string::npos) << read.out;
}

// A cancelled CI job: the running test's group is ended, no other test starts, and the one
// report says so.
TEST_F(VktRunSuite, AnInterruptedSuiteEndsItsTestAndStartsNoOther) {
  std::filesystem::copy_file(folder_.path() / "fake", folder_.path() / "other");
  // The programs are run in this order, so when hang of the first is running, all tests of the
  // second are still to come.
  folder_.writeFile("suite.txt", "./fake\n./other\n");
  // The marker is written by the hang branch just before it sleeps, so the signal arrives while
  // that test runs and after pass has ended. The single quotes keep the shell from reading | as a
  // pipe. No -j is given: with more jobs, other/pass could start beside hang and would no longer
  // be skipped.
  const auto run = vktRunInterruptedAt(
      "hang.started", "--all --suite suite.txt --filter 'hang|pass' --junit suite.xml --json suite.jsonl");
  // 143 is 128 + 15 for SIGTERM, the code a shell reports for a program ended by that signal.
  EXPECT_EQ(run.exitCode, 143);
  // The summary is still complete: the finished test keeps its result, the running one is
  // interrupted, and those not started are skipped with the signal as the reason.
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all:",
                                       "  ./fake",
                                       "  ./other",
                                       "fake:",
                                       "  fake/pass: passed  <t>",
                                       "  fake/hang: interrupted: SIGTERM to vkt-run  <t>",
                                       "other:",
                                       "  other/pass: skipped: not run: vkt-run got SIGTERM",
                                       "  other/hang: skipped: not run: vkt-run got SIGTERM",
                                       "tests:           4: 1 passed, 1 interrupted, 2 skipped",
                                       "run time:        <t>",
                                       "verdict:         interrupted",
                                   }));
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  EXPECT_NE(read.out.find("  fake / fake/hang: error[interrupted]: interrupted: SIGTERM to vkt-run\n"), std::string::npos)
      << read.out;
  EXPECT_EQ(junitRead("suite.xml"), lines({
                                         "testsuites tests=4 failures=0 errors=1 skipped=2",
                                         "testsuite fake tests=2 failures=0 errors=1 skipped=0",
                                         "  fake / fake/pass: passed",
                                         "  fake / fake/hang: error[interrupted]: interrupted: SIGTERM to vkt-run",
                                         "testsuite other tests=2 failures=0 errors=0 skipped=2",
                                         "  other / other/pass: skipped: not run: vkt-run got SIGTERM",
                                         "  other / other/hang: skipped: not run: vkt-run got SIGTERM",
                                     }));
  const auto records = jsonLines(readFile(file("suite.jsonl")));
  ASSERT_FALSE(records.empty());
  // The interrupted test is the only one under failures; the two that never ran are found in the
  // counts alone.
  EXPECT_EQ(records.back(), Json::parse(R"({"type":"suite","tests":4,"verdict":"interrupted","vktRunExitCode":143,
      "reportFormat":1,"counts":{"interrupted":1,"passed":1,"skipped":2},
      "failures":[{"test":"fake/hang","verdict":"interrupted","firstError":"interrupted: SIGTERM to vkt-run"}]})"));
}

// Interrupted while a program answers -catalog=true: that program's entry says so, the programs
// after it are not asked, and the reports are whole.
TEST_F(VktRunSuite, AnInterruptionWhileAskingForCatalogsLeavesWholeReports) {
  // The marker is created before the sleep, so the signal comes while the catalog answer is still
  // awaited. The exec puts sleep in the place of the shell, which leaves one process to end.
  writeProgram("slow", ": > slow.started; exec sleep 30");
  folder_.writeFile("suite.txt", "./slow\n./fake\n");
  const auto run = vktRunInterruptedAt("slow.started", "--all --suite suite.txt --junit suite.xml --json suite.jsonl");
  EXPECT_EQ(run.exitCode, 143);
  EXPECT_EQ(run.err, "vkt-run: ./slow -catalog=true gave no catalog: interrupted, exit code 143\n");
  // The second program was never asked, so its tests are not known and it has one skipped entry
  // under its own name, where the test above has one for each test.
  EXPECT_EQ(withoutTimes(run.out), lines({
                                       "vkt-run --all:",
                                       "  ./slow",
                                       "  ./fake",
                                       "slow:",
                                       "  slow: interrupted: SIGTERM to vkt-run  <t>",
                                       "fake:",
                                       "  fake: skipped: not run: vkt-run got SIGTERM",
                                       "tests:           2: 1 interrupted, 1 skipped",
                                       "run time:        <t>",
                                       "verdict:         interrupted",
                                   }));
  EXPECT_EQ(junitRead("suite.xml"), lines({
                                         "testsuites tests=2 failures=0 errors=1 skipped=1",
                                         "testsuite slow tests=1 failures=0 errors=1 skipped=0",
                                         "  slow / slow: error[interrupted]: interrupted: SIGTERM to vkt-run",
                                         "testsuite fake tests=1 failures=0 errors=0 skipped=1",
                                         "  fake / fake: skipped: not run: vkt-run got SIGTERM",
                                     }));
  const auto records = jsonLines(readFile(file("suite.jsonl")));
  // Two entries with a start and a summary each, and the suite record, make five; the program that
  // was not asked has its pair as well.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records.back(), Json::parse(R"({"type":"suite","tests":2,"verdict":"interrupted","vktRunExitCode":143,
      "reportFormat":1,"counts":{"interrupted":1,"skipped":1},
      "failures":[{"test":"slow","verdict":"interrupted","firstError":"interrupted: SIGTERM to vkt-run"}]})"));
}

// The JUnit spool cannot be made beside the report: a usage error before anything runs, and the
// report is still a whole document.
TEST_F(VktRunSuite, AJunitSpoolThatCannotBeMadeStopsTheSuiteWithAWholeReport) {
  // A directory under the name of the spool file cannot be opened for writing, which makes the
  // failure certain without touching permissions; those would not stop a run as root.
  std::filesystem::create_directory(folder_.path() / "suite.xml.spool");
  const auto run = vktRun({"--all", "--junit", "suite.xml", "./fake"});
  EXPECT_EQ(run.exitCode, 120);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vkt-run: cannot write the JUnit spool file suite.xml.spool: Is a directory\n");
  // Without a filter the suite would include hang, which leaves this marker, so its absence shows
  // that the suite never got there.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "hang.started"));  // no test ran
  // junitRead() does not fit here: it expects nothing under the spool name, and the directory made
  // above is still there. The report has to parse and show no tests at all.
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml")}, dir());
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "testsuites tests=0 failures=0 errors=0 skipped=0\n");
}

// What the summary keeps of a finished test is bounded: a long name is cut there, and kept whole
// in the reports written when the test ends.
TEST_F(VktRunSuite, TheSummaryKeepsAFinishedTestsNameUpToItsBound) {
  // No branch of the script matches a name of this kind, so it prints nothing and exits, which
  // gives the protocol error expected below.
  const std::string name(3000, 'n');
  folder_.writeFile("answer.txt", "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
                                  "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"Long\" >\n</TEST>\n"
                                  "</DIAGNOSTIC>\n");
  const auto run = vktRun({"--all", "--junit", "suite.xml", "./fake"});
  EXPECT_EQ(run.exitCode, 122);
  // The cut is at 1024 characters. The line break and two spaces before the name and the colon
  // after it fix both ends, so a name cut one character earlier or later would not match.
  EXPECT_NE(withoutTimes(run.out).find("\n  " + name.substr(0, 1024) + ": protocol error: no EndOfTest line  <t>\n"),
            std::string::npos)
      << run.out;
  // All 3000 characters are expected here.
  EXPECT_EQ(junitRead("suite.xml"), lines({
                                         "testsuites tests=1 failures=1 errors=0 skipped=0",
                                         "testsuite fake tests=1 failures=1 errors=0 skipped=0",
                                         "  fake / " + name + ": failure[protocol error]: protocol error: no EndOfTest line",
                                     }));
}

// A name or a pattern beyond the filter's bounds: a catalog problem or a usage error, never a
// crash of vkt-run. The long name is still listed, and run, where no pattern is matched.
TEST_F(VktRunSuite, NamesAndPatternsBeyondTheFiltersBoundsAreSaidNeverACrash) {
  // 4 + 49995 + 1 gives 50000 characters, the number in the message below. The beginning picks the
  // long* branch of the script, so the test passes when it is run, and the final x makes it a name
  // that .*x would match.
  const std::string name = "long" + std::string(49995, 'a') + "x";
  folder_.writeFile("answer.txt", "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
                                  "\t<TEST Name=\"pass\" FileName=\"fake\" Description=\"Passes\" >\n</TEST>\n"
                                  "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"Long\" >\n</TEST>\n"
                                  "</DIAGNOSTIC>\n");
  const std::string notMatched = "vkt-run: ./fake: test name of 50000 characters is longer than 4096: not matched by --filter\n";
  // 50000 + 1 + 50000 gives 100001 characters, far over the limit of 4096 for a pattern, yet under
  // the 128 KiB that Linux allows for a single argument; a longer one could not be passed to
  // vkt-run at all.
  const std::string nestedGroups = std::string(50000, '(') + "x" + std::string(50000, ')');
  struct Case { std::vector<std::string> arguments; int exitCode; std::string out; std::string err; };
  // A name that is too long is left out with a message, and the run still ends with 0 and handles
  // pass. A pattern that is too long stops everything with 120 and no output. Without a filter
  // there is no message: the listing shows the name whole, followed by two spaces, and the summary
  // cuts it at 1024 characters.
  const Case kCases[] = {
      {{"--list", "--filter", ".*x|pass", "./fake"}, 0, "pass            Passes\n", notMatched},
      {{"--list", "./fake"}, 0, lines({"pass            Passes", name + "  Long"}), ""},
      {{"--all", "--filter", ".*x|pass", "./fake"}, 0,
       lines({"vkt-run --all: ./fake", "  pass: passed  <t>", "tests:           1: 1 passed", "run time:        <t>",
              "verdict:         passed"}),
       notMatched},
      {{"--all", "./fake"}, 0,
       lines({"vkt-run --all: ./fake", "  pass: passed  <t>", "  " + name.substr(0, 1024) + ": passed  <t>",
              "tests:           2: 2 passed",
              "run time:        <t>", "verdict:         passed"}),
       ""},
      {{"--list", "--filter", nestedGroups, "./fake"}, 120, "",
       "vkt-run: --filter: longer than 4096 characters\nRun vkt-run --help for more.\n"},
      {{"--all", "--filter", nestedGroups, "./fake"}, 120, "",
       "vkt-run: --filter: longer than 4096 characters\nRun vkt-run --help for more.\n"},
  };
  for (const Case& c : kCases) {
    // Only the start of the second argument is taken, so the pattern of 100001 characters does not
    // fill the failure message. Each row needs at least two arguments for this line.
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1].substr(0, 20));
    const auto run = vktRun(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(withoutTimes(run.out), c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // By its exact name it runs as any test does.
  const auto single = vktRun({"./fake", "-subtest=" + name});
  EXPECT_EQ(single.exitCode, 0) << single.err;
  // The output repeats the long name, so a failure message shows only its first 200 characters.
  EXPECT_NE(single.out.find("verdict:         passed\n"), std::string::npos) << single.out.substr(0, 200);
}

TEST_F(VktRunSuite, SuiteOptionsThatDoNotFitAreUsageErrors) {
  // message is a part of the expected error, not the whole text.
  struct Case { std::vector<std::string> arguments; const char* message; };
  // Most rows pair options that are valid on their own, so adding support for a pair means
  // removing its row. The file c.xml is never made: the complaint has to be about --catalog in a
  // suite, not about a file that cannot be read. In a suite --name may hold {test} or {label},
  // which is why {dev} and the unclosed brace have messages of their own, while --list refuses
  // --name altogether.
  const Case kCases[] = {
      {{"--all", "--transcript", "x", "./fake"}, "--transcript takes one test"},
      {{"--all", "--name", "{test}-{dev}", "./fake"}, "--name {test}-{dev}: unknown {dev}: the names are {test}, {label}"},
      {{"--all", "--name", "{test", "./fake"}, "--name {test: a { without its }"},
      {{"--list", "--name", "x", "./fake"}, "--list runs no test: --name does not apply"},
      {{"--list", "--check-args", "./fake"}, "--list runs no test: --check-args does not apply"},
      {{"--all", "--check-args", "--catalog", "c.xml", "./fake"}, "--catalog names one test's catalog"},
      {{"--list", "--all", "./fake"}, "--list and --all: choose one"},
      {{"-j", "2", "./fake"}, "--filter and --jobs go with --list or --all"},
      {{"--all", "--filter", "(", "./fake"}, "--filter (: not a regular expression"},
      {{"--all", "--filter", "(a)\\1", "./fake"}, "--filter (a)\\1: a back-reference: not supported"},
      {{"--all", "-j", "0", "./fake"}, "must be a whole number above 0"},
      {{"--all", "--json", "-", "--tap", "-", "./fake"}, "--json -, --junit -, --tap - and --html -: one report at a time"},
      {{"--list", "--tap", "t", "./fake"}, "--list runs no test: --junit, --tap, --stall"},
      {{"--list", "--html", "h", "./fake"}, "--list runs no test: --html does not apply"},
      {{"--all", "--html", "-", "--junit", "-", "./fake"}, "--json -, --junit -, --tap - and --html -: one report at a time"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const auto run = vktRun(c.arguments);
    EXPECT_EQ(run.exitCode, 120);
    // A search and not a comparison, because a usage error goes on after the message, for example
    // with the line that points to --help.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vkt::test
