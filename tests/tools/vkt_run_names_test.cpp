/*
 * Runs vkt-run over small suite files for a scripted two-test diagnostic and compares each run's
 * name across the console summary, JSON Lines, TAP and JUnit. A table of cases holds the suite
 * lines, the extra options and the names expected from them, and the expected reports are built
 * from that table. The fixture writes the script into its folder, and runSuite then writes the
 * suite, runs it and leaves the reports there for the checks to read. Start times and the host
 * cannot be known beforehand, so the JUnit expectation takes them from the JSON Lines of the same
 * run. A last test feeds in faulty suites and expects only an error message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// A CPU diagnostic played by a shell script: its crc test fails on cpu1, every other run passes.
const std::string kScript = kScriptedTestHead + R"(for a in "$@"; do case $a in -dev=*) d=${a#-dev=} ;; esac; done
case $t@$d in
  crc@cpu1) echo 'LogMessage 7 256 "crc mismatch on cpu1" "" ""'; echo EndOfTest; exit 1 ;;
  *) echo 'UpdatePercentage 100'; echo EndOfTest ;;
esac
)";

// Lists crc before walk, and the runs of each Line below stand in that same order.
const char* const kAnswer =
    "<DIAGNOSTIC Name=\"cpudiag\" Version=\"1\" FileName=\"cpudiag\">\n"
    "\t<TEST Name=\"crc\" FileName=\"cpudiag\" Description=\"CRC\" >\n</TEST>\n"
    "\t<TEST Name=\"walk\" FileName=\"cpudiag\" Description=\"Walking ones\" >\n</TEST>\n"
    "</DIAGNOSTIC>\n";

// Must stay the text of the LogMessage in kScript: the summary, TAP, JSON Lines and JUnit
// expectations all quote it as the failure's message.
const char* const kFailure = "crc mismatch on cpu1";

// One line of a suite file as every report should show it.
struct Line {
  std::string text;                // as written in the suite file
  std::string name;                // its testsuite and summary heading
  // Without the brackets; empty for a line that has no label.
  std::string label;
  std::string device;
  std::vector<std::string> runs;   // the names of its runs, in the summary's order

  // The 3 covers the two brackets and the space after them: for "[cpu0] ./cpudiag -dev=cpu0" it
  // skips 4 + 3 = 7 characters and leaves "./cpudiag -dev=cpu0".
  std::string command() const { return label.empty() ? text : text.substr(label.size() + 3); }
  // Cuts after the first space only, so "./cpudiag -dev=cpu0 -size=4" gives "-dev=cpu0 -size=4".
  // With no space, npos + 1 wraps to 0 and the whole command comes back.
  std::string arguments() const { return command().substr(command().find(' ') + 1); }
  // Only crc on cpu1 fails, whatever a template makes of its name.
  bool fails(const std::string& run) const { return device == "cpu1" && run.find("crc") != std::string::npos; }
};

struct Case {
  const char* what;
  // Put after the fixed arguments of vkt-run, for all lines of the suite.
  std::vector<std::string> options;
  std::vector<Line> lines;
};

// Indexed by the number of the cpu. It has to stay above kCases, which copies from it while both
// are initialised in the order they are written.
const std::vector<std::string> kDeviceRuns[] = {{"crc@cpu0", "walk@cpu0"}, {"crc@cpu1", "walk@cpu1"}};

// By default a name gets what differs between the lines: the device, else the other arguments,
// else the line's place. Repetitions after the first add "#2" and "#3", and both tests of one
// repetition come before the next. The device decides the failures: the -size case runs on cpu0
// alone and has none, while the line written twice runs on cpu1 and has two among its four runs.
const Case kCases[] = {
    {"two devices", {},
     {{"./cpudiag -dev=cpu0", "cpudiag@cpu0", "", "cpu0", kDeviceRuns[0]},
      {"./cpudiag -dev=cpu1", "cpudiag@cpu1", "", "cpu1", kDeviceRuns[1]}}},
    {"two labelled devices", {},
     {{"[cpu0] ./cpudiag -dev=cpu0", "cpu0", "cpu0", "cpu0", kDeviceRuns[0]},
      {"[cpu1] ./cpudiag -dev=cpu1", "cpu1", "cpu1", "cpu1", kDeviceRuns[1]}}},
    {"one device, told apart by the arguments", {},
     {{"./cpudiag -dev=cpu0 -size=4", "cpudiag@-size=4", "", "cpu0", {"crc@-size=4", "walk@-size=4"}},
      {"./cpudiag -dev=cpu0 -size=8", "cpudiag@-size=8", "", "cpu0", {"crc@-size=8", "walk@-size=8"}}}},
    {"one line twice, told apart by its place", {},
     {{"./cpudiag -dev=cpu1", "cpudiag@line1", "", "cpu1", {"crc@line1", "walk@line1"}},
      {"./cpudiag -dev=cpu1", "cpudiag@line2", "", "cpu1", {"crc@line2", "walk@line2"}}}},
    {"a template of the label", {"--name", "{program}.{test}.{label}"},
     {{"[cpu0] ./cpudiag -dev=cpu0", "cpu0", "cpu0", "cpu0", {"cpudiag.crc.cpu0", "cpudiag.walk.cpu0"}},
      {"[cpu1] ./cpudiag -dev=cpu1", "cpu1", "cpu1", "cpu1", {"cpudiag.crc.cpu1", "cpudiag.walk.cpu1"}}}},
    {"a template of the device", {"--name", "{device}/{test}"},
     {{"./cpudiag -dev=cpu0", "cpudiag@cpu0", "", "cpu0", {"cpu0/crc", "cpu0/walk"}},
      {"./cpudiag -dev=cpu1", "cpudiag@cpu1", "", "cpu1", {"cpu1/crc", "cpu1/walk"}}}},
    {"three repetitions", {"--repeat", "3"},
     {{"./cpudiag -dev=cpu0", "cpudiag@cpu0", "", "cpu0",
       {"crc@cpu0", "walk@cpu0", "crc@cpu0#2", "walk@cpu0#2", "crc@cpu0#3", "walk@cpu0#3"}},
      {"./cpudiag -dev=cpu1", "cpudiag@cpu1", "", "cpu1",
       {"crc@cpu1", "walk@cpu1", "crc@cpu1#2", "walk@cpu1#2", "crc@cpu1#3", "walk@cpu1#3"}}}},
};

// A line that is not valid JSON, an empty one included, makes parse throw and so fails the test
// that reads the report.
std::vector<Json> records(const std::string& text) {
  std::vector<Json> each;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) each.push_back(Json::parse(line));
  return each;
}

// Counts from the table, not from a report. "three repetitions" gives 3: crc@cpu1, crc@cpu1#2 and
// crc@cpu1#3.
std::size_t failuresOf(const Case& c) {
  std::size_t failures = 0;
  for (const Line& line : c.lines)
    failures += std::count_if(line.runs.begin(), line.runs.end(), [&](const std::string& run) { return line.fails(run); });
  return failures;
}

// Repetitions count as runs of their own: "three repetitions" has two lines of six names, so 12.
std::size_t runsOf(const Case& c) {
  std::size_t runs = 0;
  for (const Line& line : c.lines) runs += line.runs.size();
  return runs;
}

// Where the npm registry's JUnit reader was installed (by .ci/install-deps), and node to run it.
struct NpmReader {
  std::string node = VKT_NODE;
  std::string folder = VKT_JUNIT_NPM_READER;
  // Looks only for a configured node path and the package's folder; it starts nothing.
  bool present() const {
    return !node.empty() && std::filesystem::exists(std::filesystem::path(folder) / "node_modules" / "junit2json");
  }
};

// One folder serves all cases of a test, so each runSuite overwrites the suite and the reports of
// the case before. Whatever is checked of a case has to be read before the next one runs.
class VktRunNames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("cpudiag", kScript);
    folder_.writeFile("answer.txt", kAnswer);
    // The suite lines start the script directly as ./cpudiag, so it needs the execute permission.
    // The file has to exist by now, as permissions throws otherwise.
    std::filesystem::permissions(folder_.path() / "cpudiag", std::filesystem::perms::owner_all);
  }

  // Runs the case's suite with every report; checks its exit code and leaves the reports.
  void runSuite(const Case& c) {
    std::string suite;
    for (const Line& line : c.lines) suite += line.text + "\n";
    folder_.writeFile("suite.txt", suite);
    // The report names are relative and the tool is run in dir(), which is where file() looks for
    // them afterwards.
    std::vector<std::string> arguments = {"--all", "--suite", "suite.txt", "--json", "suite.jsonl",
                                          "--junit", "suite.xml", "--tap", "suite.tap"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    run_ = runTool(VKT_RUN, arguments, dir());
    // One failing run or several give the same exit code 1. These are EXPECTs, so a wrong code
    // still lets the caller compare the reports.
    EXPECT_EQ(run_.exitCode, failuresOf(c) ? 1 : 0) << run_.err;
    EXPECT_EQ(run_.err, "");
  }

  // What a JUnit reader prints of the case's report, each testsuite with its time stamp (its
  // first run's start, to the second), host and properties.
  std::string junitSeen(const Case& c) const {
    // Start time by run name; this works because no two runs of a suite share a name.
    std::map<std::string, std::string> startOf;
    std::string host;
    for (const Json& record : records(readFile(file("suite.jsonl")))) {
      if (record["type"] != "start") continue;
      startOf[record["test"]] = record["startTime"];
      host = record["host"];
    }
    const std::size_t failures = failuresOf(c);
    std::vector<std::string> seen = {"testsuites tests=" + std::to_string(runsOf(c)) + " failures=" +
                                     std::to_string(failures) + " errors=0 skipped=0"};
    for (const Line& line : c.lines) {
      // at() throws when a run has no start record, so a missing run cannot pass unnoticed here.
      std::string first = startOf.at(line.runs.front());
      std::size_t lineFailures = 0;
      for (const auto& run : line.runs) {
        // Comparing the times as text finds the earliest because they are written in one format,
        // largest unit first.
        first = std::min(first, startOf.at(run));
        lineFailures += line.fails(run) ? 1 : 0;
      }
      seen.push_back("testsuite " + line.name + " tests=" + std::to_string(line.runs.size()) +
                     " failures=" + std::to_string(lineFailures) + " errors=0 skipped=0");
      // YYYY-MM-DDThh:mm:ss takes 19 characters, so anything finer than the second is cut off.
      seen.push_back("  timestamp " + first.substr(0, 19) + " hostname " + host);
      seen.push_back("  property command=" + line.command());
      seen.push_back("  property arguments=" + line.arguments());
      if (!line.label.empty()) seen.push_back("  property label=" + line.label);
      seen.push_back("  property device=" + line.device);
      // The exit code belongs to the whole line: crc failing on cpu1 makes it 1 even though walk
      // passed in the same line.
      seen.push_back(std::string("  property exitCode=") + (lineFailures ? "1" : "0"));
      seen.push_back("  property vktRunVersion=" VKT_PROJECT_VERSION);
      for (const auto& run : line.runs)
        seen.push_back("  cpudiag / " + run + ": " + (line.fails(run) ? std::string("failure[failed]: ") + kFailure : "passed"));
    }
    return lines(seen);
  }

  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  DriverFolder folder_;
  // Result of the latest runSuite; its output is the console summary.
  ProcessResult run_;
};

// Every run has one name of its own, the same in the summary, JSON Lines, TAP and JUnit (as
// junitparser reads it); each suite line is its own testsuite.
TEST_F(VktRunNames, EveryRunIsNamedApartInEveryReport) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    runSuite(c);
    const std::size_t failures = failuresOf(c), runs = runsOf(c);

    std::vector<std::string> summary = {"vkt-run --all:"};
    for (const Line& line : c.lines) summary.push_back("  " + line.text);
    // All three are filled in the summary's order. allRuns also numbers the TAP points, so it may
    // be sorted only after the loop.
    std::vector<std::string> allRuns, failing, points;
    for (const Line& line : c.lines) {
      summary.push_back(line.name + ":");
      for (const auto& run : line.runs) {
        const bool fails = line.fails(run);
        summary.push_back("  " + run + (fails ? std::string(": failed (exit code 1): ") + kFailure : ": passed") + "  <t>");
        // Has to come before the TAP point is built, which takes the new size as its number: the
        // first run is point 1.
        allRuns.push_back(run);
        if (fails) failing.push_back(run);
        // TAP escapes the `#` of a repetition's name, which would start a directive.
        points.push_back((fails ? "not ok " : "ok ") + std::to_string(allRuns.size()) + " - " +
                         std::regex_replace(run, std::regex("#"), "\\#") +
                         (fails ? std::string(" {verdict: failed, exitCode: 1, vktRunExitCode: 1, firstError: ") + kFailure + "}"
                                : ""));
      }
    }
    // "two devices" gives "4: 3 passed, 1 failed"; without failures the second part is left out,
    // as in "4: 4 passed".
    summary.push_back("tests:           " + std::to_string(runs) + ": " + std::to_string(runs - failures) + " passed" +
                      (failures ? ", " + std::to_string(failures) + " failed" : ""));
    summary.push_back("run time:        <t>");
    summary.push_back(std::string("verdict:         ") + (failures ? "failed" : "passed"));
    // Durations differ from run to run, so they are compared as the placeholder <t>.
    EXPECT_EQ(withoutTimes(run_.out), lines(summary));
    // Checks the expected names themselves: a set drops duplicates, so a name used twice in the
    // table would make it smaller than the number of runs.
    EXPECT_EQ(std::set<std::string>(allRuns.begin(), allRuns.end()).size(), runs);

    // JSON Lines: each run's start and summary under its name, its line's label and device on
    // its start, and the suite's failures by name.
    std::vector<std::string> started, summed;
    Json suite;
    for (const Json& record : records(readFile(file("suite.jsonl")))) {
      if (record["type"] == "summary") summed.push_back(record["test"]);
      if (record["type"] == "suite") suite = record;
      if (record["type"] != "start") continue;
      started.push_back(record["test"]);
      const auto line = std::find_if(c.lines.begin(), c.lines.end(), [&](const Line& l) {
        return std::find(l.runs.begin(), l.runs.end(), record["test"]) != l.runs.end();
      });
      // Has to be an ASSERT, since the next lines dereference the iterator.
      ASSERT_NE(line, c.lines.end()) << record;
      EXPECT_EQ(record["device"], line->device);
      // A start record without a label reads as "", which equals the empty label of an unlabelled
      // line.
      EXPECT_EQ(record.value("label", ""), line->label);
    }
    // The order of the records is left open, but sorted vectors still show a run that is missing
    // or reported twice.
    std::sort(allRuns.begin(), allRuns.end());
    std::sort(started.begin(), started.end());
    std::sort(summed.begin(), summed.end());
    EXPECT_EQ(started, allRuns);
    EXPECT_EQ(summed, allRuns);
    // An explicit array, because a default Json is null and would not equal the empty list of a
    // suite without failures.
    Json expectedFailures = Json::array();
    // Not sorted: the suite record has to list its failures in the summary's order.
    for (const auto& run : failing) expectedFailures.push_back({{"test", run}, {"verdict", "failed"}, {"firstError", kFailure}});
    EXPECT_EQ(suite["failures"], expectedFailures);
    EXPECT_EQ(suite["tests"], runs);

    const auto tap = runTool("/usr/bin/perl", {VKT_TAP_SUMMARY, file("suite.tap")}, dir());
    EXPECT_EQ(tap.exitCode, 0) << tap.err;
    std::vector<std::string> parsed = {"version 13", "planned " + std::to_string(runs) + " run " + std::to_string(runs) +
                                                         " passed " + std::to_string(runs - failures) + " failed " +
                                                         std::to_string(failures) + " skipped 0"};
    parsed.insert(parsed.end(), points.begin(), points.end());
    EXPECT_EQ(tap.out, lines(parsed));

    const auto junit = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file("suite.xml"), "--where"}, dir());
    EXPECT_EQ(junit.exitCode, 0) << junit.err;
    // Reads suite.jsonl again, so it has to be called before the next case overwrites that file.
    EXPECT_EQ(junit.out, junitSeen(c));
  }
}

// The same reports as a JUnit reader from the npm registry sees them: the names stay apart, and
// the counts, messages, time stamps and hosts are those junitparser reads.
TEST_F(VktRunNames, AJunitReaderFromNpmSeesTheSameRuns) {
  const NpmReader reader;
  if (!reader.present()) {
    const std::string missing = "node or junit2json in " + reader.folder + " is missing: run .ci/install-deps";
    // On CI a missing reader fails the test instead of skipping it, so the check cannot drop out
    // there silently. Only the presence of the variable counts, not its value. Both branches leave
    // the test.
    if (std::getenv("CI")) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    runSuite(c);
    const auto read = runTool(reader.node, {VKT_JUNIT_NPM_SUMMARY, reader.folder, file("suite.xml")}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // The same expected text as for the Python reader, so both summary scripts have to print one
    // format.
    EXPECT_EQ(read.out, junitSeen(c));
  }
}

// A suite file's labels are checked as it is read, and the names before any test starts: a
// usage error, and no test runs.
TEST_F(VktRunNames, ABadLabelOrTwoRunsOfOneNameAreUsageErrors) {
  struct BadSuite { const char* suite; std::vector<std::string> options; const char* err; };
  const BadSuite kBad[] = {
      {"[cpu0 ./cpudiag -dev=cpu0\n", {}, "vkt-run: suite.txt:1: a label without its ]\n"},
      {"# devices\n[] ./cpudiag -dev=cpu0\n", {}, "vkt-run: suite.txt:2: an empty label []\n"},
      {"[cpu0]\n", {}, "vkt-run: suite.txt:1: no program after the label\n"},
      {"[a] ./cpudiag -dev=cpu0\n[a] ./cpudiag -dev=cpu1\n", {},
       "vkt-run: suite.txt:2: the label [a] is on an earlier line too\n"},
      {"[a] ./cpudiag -dev=cpu0\n[b] ./cpudiag -dev=cpu1\n", {"--name", "{test}"},
       "vkt-run: two runs are named crc: --name {test} does not tell them apart\n"},
  };
  for (const BadSuite& c : kBad) {
    SCOPED_TRACE(c.suite);
    folder_.writeFile("suite.txt", c.suite);
    std::vector<std::string> arguments = {"--all", "--suite", "suite.txt"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = runTool(VKT_RUN, arguments, dir());
    EXPECT_EQ(run.exitCode, 120);
    // Empty output shows that not even the summary's heading was printed.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace vkt::test
