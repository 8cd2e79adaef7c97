/*
 * Tests how vkt-run chooses, orders, repeats and cuts short the tests of one program. The fixture
 * writes a shell script that plays the test program, and an answer.txt that lists its tests, into
 * a folder where vkt-run is then started. What ran is judged from two sides: the tool's exit code
 * and output, with times masked as <t>, and ran.txt, to which the script appends. That file grows
 * over successive runs until takeRan() reads and deletes it, so a test must take it between runs
 * it wants to tell apart. The fail-fast and repeat tests add scripts of their own in subfolders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tool_runner.h"

namespace vkt::test {
namespace {

// A test executable played by a shell script: each test adds its name to ran.txt as it starts,
// so the order the tests ran in is read from the file, never from times. The fail* tests fail.
const std::string kScript = kScriptedTestHead + R"(echo "$t" >> "$(dirname "$0")/ran.txt"
case $t in
  fail*) echo 'LogMessage 7 256 "broken" "" ""'; echo EndOfTest; exit 1 ;;
  *) echo 'UpdatePercentage 100'; echo EndOfTest ;;
esac
)";

// The order counts as much as the names. It is the order of answer.txt and so of an unshuffled
// run, it puts four passing tests before fail1, and the pinned shuffle below depends on it. The
// patterns in the cases rely on the spelling, such as the five names that end in ta.
const std::vector<std::string> kTests = {"alpha", "beta",  "gamma", "delta", "fail1",
                                         "epsilon", "zeta", "fail2", "eta",   "theta"};

// A newline at the end of the text adds no empty last entry, and empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> each;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) each.push_back(line);
  return each;
}

// Gives each test a fresh script and list of tests, and the means to run vkt-run on them and to
// see which tests started.
class VktRunSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("fake", kScript);
    std::string answer = "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n";
    for (const auto& name : kTests)
      answer += "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n";
    folder_.writeFile("answer.txt", answer + "</DIAGNOSTIC>\n");
    // The script is started as a program, so its owner needs the execute permission. This call
    // replaces the permissions the file had.
    std::filesystem::permissions(folder_.path() / "fake", std::filesystem::perms::owner_all);
  }
  // Runs in the fixture's folder, so ./fake and report names such as first.jsonl can be given as
  // relative paths and read back through dir().
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  // The tests that ran since the last call, in their order.
  std::vector<std::string> takeRan() {
    const auto path = folder_.path() / "ran.txt";
    // The script creates the file on its first append, so a missing file means that no test has
    // started.
    if (!std::filesystem::exists(path)) return {};
    const auto ran = linesOf(readFile(path.string()));
    // Without this the next call would return these names again along with the new ones.
    std::filesystem::remove(path);
    return ran;
  }
  std::string dir() const { return folder_.path().string(); }

  DriverFolder folder_;
};

// One command line and all it must produce. The options are put among arguments the test supplies
// itself, out is compared line by line after the times are masked, and err must match exactly.
struct SelectionCase {
  std::vector<std::string> options;
  int exitCode;
  std::vector<std::string> out;
  std::string err;
};

TEST_F(VktRunSelection, ExcludeAndAnEmptySelection) {
  // ta$ picks beta, delta, zeta, eta and theta, and ^b then drops beta, which leaves four. When
  // both options match the same names, the exclusion wins and nothing is left: that ends with 117,
  // unless --allow-empty turns it into a pass.
  const std::vector<SelectionCase> cases = {
      {{"--exclude", "^fail"}, 0,
       {"vkt-run --all: ./fake", "  alpha: passed  <t>", "  beta: passed  <t>", "  gamma: passed  <t>",
        "  delta: passed  <t>", "  epsilon: passed  <t>", "  zeta: passed  <t>", "  eta: passed  <t>",
        "  theta: passed  <t>", "tests:           8: 8 passed", "run time:        <t>", "verdict:         passed"},
       ""},
      {{"--filter", "ta$", "--exclude", "^b"}, 0,
       {"vkt-run --all: ./fake", "  delta: passed  <t>", "  zeta: passed  <t>", "  eta: passed  <t>",
        "  theta: passed  <t>", "tests:           4: 4 passed", "run time:        <t>", "verdict:         passed"},
       ""},
      {{"--filter", "fail", "--exclude", "fail"}, 117,
       {"vkt-run --all: ./fake", "tests:           0", "run time:        <t>", "verdict:         no test selected"},
       "vkt-run: no test selected (--allow-empty lets that pass)\n"},
      {{"--filter", "nothing", "--allow-empty"}, 0,
       {"vkt-run --all: ./fake", "tests:           0", "run time:        <t>", "verdict:         passed"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--all"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("./fake");
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.options.front() << " " << c.options.back();
    EXPECT_EQ(withoutTimes(run.out), lines(c.out)) << c.options.front() << " " << c.options.back();
    EXPECT_EQ(run.err, c.err) << c.options.front() << " " << c.options.back();
    // Clears ran.txt for the next case. The names are not needed here, since the expected output
    // already lists the tests.
    takeRan();
  }
}

// The pattern may match anywhere in a name: t drops beta, delta, zeta, eta and theta and keeps the
// other five, still in the order of answer.txt.
TEST_F(VktRunSelection, ExcludeAppliesToTheListToo) {
  const auto run = vktRun({"--list", "--exclude", "t", "./fake"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, lines({"alpha           d", "gamma           d", "fail1           d", "epsilon         d",
                            "fail2           d"}));
}

TEST_F(VktRunSelection, RerunFailedRunsOnlyWhatTheEarlierReportDidNotPass) {
  const auto first = vktRun({"--all", "--json", "first.jsonl", "./fake"});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  // Shows that the first run covered every test, and also empties ran.txt, so that the check after
  // the rerun sees the rerun alone.
  EXPECT_EQ(takeRan(), kTests);
  const auto again = vktRun({"--all", "--rerun-failed", "first.jsonl", "./fake"});
  EXPECT_EQ(again.exitCode, 1) << again.err;
  EXPECT_EQ(withoutTimes(again.out),
            lines({"vkt-run --all: ./fake", "  fail1: failed (exit code 1): broken  <t>",
                   "  fail2: failed (exit code 1): broken  <t>", "tests:           2: 2 failed",
                   "run time:        <t>", "verdict:         failed"}));
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(takeRan(), (std::vector<std::string>{"fail1", "fail2"}));

  // A report of a passed run leaves nothing to rerun: that is the empty selection.
  const auto passed = vktRun({"--all", "--exclude", "fail", "--json", "passed.jsonl", "./fake"});
  EXPECT_EQ(passed.exitCode, 0) << passed.err;
  // Drops the eight names of the passing run, or the last check of this test would find them.
  takeRan();
  // fail1 and fail2 were excluded from the run that wrote this report, and they are not picked up
  // here: not having run is not the same as having failed.
  EXPECT_EQ(vktRun({"--all", "--rerun-failed", "passed.jsonl", "./fake"}).exitCode, 117);
  EXPECT_EQ(vktRun({"--all", "--rerun-failed", "passed.jsonl", "--allow-empty", "./fake"}).exitCode, 0);
  EXPECT_EQ(takeRan(), std::vector<std::string>{});
}

// Runs all N parts in turn and puts them together again. Ten tests do not divide evenly by 3 or 7,
// so parts of unequal size are covered too.
TEST_F(VktRunSelection, ShardsRunEveryTestExactlyOnce) {
  for (const int count : {1, 3, 7}) {
    std::vector<std::string> ran;
    for (int index = 0; index < count; ++index) {
      const std::string shard = std::to_string(index) + "/" + std::to_string(count);
      // --allow-empty keeps a part without tests from ending with 117, so the expected exit code
      // depends only on whether a fail* test fell into this part.
      const auto run = vktRun({"--all", "--allow-empty", "--shard", shard, "./fake"});
      const auto part = takeRan();
      const bool failing = std::any_of(part.begin(), part.end(), [](const auto& n) { return n.rfind("fail", 0) == 0; });
      EXPECT_EQ(run.exitCode, failing ? 1 : 0) << shard << run.err;
      // --list shows the same part.
      std::vector<std::string> listed;
      // The name is the text up to the first space of a line; the test names themselves hold no
      // spaces.
      for (const auto& line : linesOf(vktRun({"--list", "--shard", shard, "./fake"}).out))
        listed.push_back(line.substr(0, line.find(' ')));
      // Both sides are sorted before comparing, so this checks which tests are in the part and not
      // their order.
      std::vector<std::string> sortedPart = part;
      std::sort(sortedPart.begin(), sortedPart.end());
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, sortedPart) << shard;
      ran.insert(ran.end(), part.begin(), part.end());
    }
    // Sorting keeps duplicates, so a test that ran in two parts makes the list too long and a test
    // that ran in none makes it too short.
    std::sort(ran.begin(), ran.end());
    std::vector<std::string> all = kTests;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ran, all) << "N = " << count;
  }
}

// Runs with two equal seeds and a third that differs, and compares the orders recorded in ran.txt.
// The exit code is 1 each time, because a shuffle still runs the two failing tests.
TEST_F(VktRunSelection, AShuffleIsRepeatedByItsSeed) {
  std::vector<std::vector<std::string>> orders;
  for (const char* seed : {"42", "42", "43"}) {
    const auto run = vktRun({"--all", "--shuffle", "--seed", seed, "./fake"});
    EXPECT_EQ(run.exitCode, 1);
    // The seed is printed even when it was given on the command line.
    EXPECT_EQ(run.err, std::string("vkt-run: --shuffle --seed ") + seed + "\n");
    orders.push_back(takeRan());
  }
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_NE(orders[0], orders[2]);
  EXPECT_NE(orders[0], kTests);
  // The same order on every platform: the generator is vkt-run's own.
  EXPECT_EQ(orders[0], (std::vector<std::string>{"alpha", "theta", "epsilon", "eta", "zeta", "fail1", "fail2",
                                                 "gamma", "beta", "delta"}));
  // A shuffle must neither lose nor double a test. The order of seed 43 is checked for this, as
  // that of seed 42 is already pinned in full.
  std::vector<std::string> sorted = orders[2];
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> all = kTests;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sorted, all);

  // Without --seed one is drawn, and printed so that the order can be had again.
  const auto drawn = vktRun({"--all", "--shuffle", "./fake"});
  const auto order = takeRan();
  std::smatch seed;
  // regex_match has to cover all of the error output, so any further message fails here. The
  // assert is fatal because the captured seed is used for the next run.
  ASSERT_TRUE(std::regex_match(drawn.err, seed, std::regex("vkt-run: --shuffle --seed ([0-9]+)\n"))) << drawn.err;
  vktRun({"--all", "--shuffle", "--seed", seed[1].str(), "./fake"});
  EXPECT_EQ(takeRan(), order);
}

// A program whose test `failafter` fails once `hang` runs, which never ends on its own.
const std::string kHangingScript = kScriptedTestHead + R"(case $t in
  hang) echo 'UpdatePercentage 1'; : > "$(dirname "$0")/hang.started"; sleep 30 ;;
  failafter) while [ ! -e "$(dirname "$0")/hang.started" ]; do sleep 0.01; done; echo EndOfTest; exit 1 ;;
  *) echo EndOfTest ;;
esac
)";

// Covers both effects of a failure: tests still waiting are not started, and tests already running
// are ended. Each skipped test must name the test that caused it.
TEST_F(VktRunSelection, FailFastStartsNoTestAfterTheFirstFailureAndEndsThoseRunning) {
  // A folder of its own, so that this script and its answer.txt do not replace the ones SetUp
  // wrote.
  std::filesystem::create_directories(folder_.path() / "ff");
  folder_.writeFile("ff/fake", kHangingScript);
  folder_.writeFile("ff/answer.txt",
                    "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
                    "\t<TEST Name=\"hang\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "\t<TEST Name=\"failafter\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "\t<TEST Name=\"later\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "</DIAGNOSTIC>\n");
  std::filesystem::permissions(folder_.path() / "ff/fake", std::filesystem::perms::owner_all);
  // With one job the tests run in list order: four pass, fail1 fails, and the remaining five are
  // skipped. With two jobs hang and failafter run side by side while later waits. failafter does
  // not fail before hang has created hang.started, so hang is sure to be running at that moment,
  // whatever the speed of the machine.
  const std::vector<SelectionCase> cases = {
      {{"-j", "1", "./fake"}, 1,
       {"vkt-run --all: ./fake", "  alpha: passed  <t>", "  beta: passed  <t>", "  gamma: passed  <t>",
        "  delta: passed  <t>", "  fail1: failed (exit code 1): broken  <t>",
        "  epsilon: skipped: not started: --fail-fast after fail1: failed",
        "  zeta: skipped: not started: --fail-fast after fail1: failed",
        "  fail2: skipped: not started: --fail-fast after fail1: failed",
        "  eta: skipped: not started: --fail-fast after fail1: failed",
        "  theta: skipped: not started: --fail-fast after fail1: failed",
        "tests:           10: 4 passed, 1 failed, 5 skipped", "run time:        <t>", "verdict:         failed"},
       ""},
      // hang is running when failafter fails: its group is ended, and it is marked.
      {{"-j", "2", "./ff/fake"}, 1,
       {"vkt-run --all: ./ff/fake", "  hang: skipped: ended: --fail-fast after failafter: failed",
        "  failafter: failed (exit code 1)  <t>", "  later: skipped: not started: --fail-fast after failafter: failed",
        "tests:           3: 1 failed, 2 skipped", "run time:        <t>", "verdict:         failed"},
       ""},
  };
  for (const auto& c : cases) {
    // Both cases write to the same report name. The lookup below is for hang, a test that only the
    // second case has.
    std::vector<std::string> arguments = {"--all", "--fail-fast", "--json", "ff.jsonl"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.options.back();
    EXPECT_EQ(withoutTimes(run.out), lines(c.out)) << c.options.back();
    EXPECT_EQ(run.err, c.err) << c.options.back();
  }
  // The JSON Lines report says how the running test was ended.
  bool hangSeen = false;
  for (const auto& record : jsonLines(readFile(dir() + "/ff.jsonl")))
    if (record["type"] == "summary" && record["test"] == "hang") {
      hangSeen = true;
      // The test was ended by a signal, yet it counts as skipped and not as crashed, because
      // vkt-run ended it itself.
      EXPECT_EQ(record["verdict"], "skipped");
      EXPECT_EQ(record["skipped"], "ended: --fail-fast after failafter: failed");
      EXPECT_EQ(record["signalName"], "SIGTERM");
    }
  // Without this the checks above would pass unnoticed if the report held no summary for hang.
  EXPECT_TRUE(hangSeen);
  // These names come from the first case alone, as the script in ff does not write to this
  // ran.txt. They confirm that the skipped tests really did not start.
  EXPECT_EQ(takeRan(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "fail1"}));
  // Without --fail-fast every test runs.
  EXPECT_EQ(vktRun({"--all", "./fake"}).exitCode, 1);
  EXPECT_EQ(takeRan().size(), kTests.size());
}

// A program that counts each test's runs in a file: `third` fails on its third run, `flaky`
// on its first.
const std::string kCountingScript = kScriptedTestHead + R"(count="$(dirname "$0")/$t.runs"
echo x >> "$count"
runs=$(wc -l < "$count")
case $t in
  third) if [ "$runs" -eq 3 ]; then echo 'LogMessage 7 256 "third run" "" ""'; echo EndOfTest; exit 1; fi ;;
  flaky) if [ "$runs" -eq 1 ]; then echo EndOfTest; exit 1; fi ;;
esac
echo EndOfTest
)";

TEST_F(VktRunSelection, RepeatRunsEachRepetitionAsARunOfItsOwn) {
  std::filesystem::create_directories(folder_.path() / "rp");
  folder_.writeFile("rp/fake", kCountingScript);
  folder_.writeFile("rp/answer.txt",
                    "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
                    "\t<TEST Name=\"third\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "\t<TEST Name=\"flaky\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "\t<TEST Name=\"steady\" FileName=\"fake\" Description=\"d\" >\n</TEST>\n"
                    "</DIAGNOSTIC>\n");
  std::filesystem::permissions(folder_.path() / "rp/fake", std::filesystem::perms::owner_all);
  // Later runs of a test carry #2, #3 and so on, and come after the first round. With
  // until-fail:5, third stops at its third run, flaky at its first, and steady uses all five: 3 +
  // 1 + 5 = 9 runs, two of them failed. With until-pass:3 only flaky needs a second run, which
  // makes 4. A plain 2 runs all three twice, and the first failure of flaky still decides the
  // verdict.
  const std::vector<SelectionCase> cases = {
      {{"until-fail:5"}, 1,
       {"vkt-run --all: ./rp/fake", "  third: passed  <t>", "  flaky: failed (exit code 1)  <t>",
        "  steady: passed  <t>", "  third#2: passed  <t>", "  steady#2: passed  <t>",
        "  third#3: failed (exit code 1): third run  <t>", "  steady#3: passed  <t>", "  steady#4: passed  <t>",
        "  steady#5: passed  <t>", "tests:           9: 7 passed, 2 failed", "run time:        <t>",
        "verdict:         failed"},
       ""},
      // A failed run that is run again decides nothing: the last run of each test does.
      {{"until-pass:3"}, 0,
       {"vkt-run --all: ./rp/fake", "  third: passed  <t>", "  flaky: failed (exit code 1)  <t>",
        "  steady: passed  <t>", "  flaky#2: passed  <t>", "tests:           4: 3 passed, 1 failed",
        "run time:        <t>", "verdict:         passed"},
       ""},
      // until-pass runs a failed run again before --fail-fast counts it.
      {{"until-pass:3", "--fail-fast"}, 0,
       {"vkt-run --all: ./rp/fake", "  third: passed  <t>", "  flaky: failed (exit code 1)  <t>",
        "  steady: passed  <t>", "  flaky#2: passed  <t>", "tests:           4: 3 passed, 1 failed",
        "run time:        <t>", "verdict:         passed"},
       ""},
      // third#2 was queued when third passed, before flaky failed.
      {{"until-fail:5", "--fail-fast"}, 1,
       {"vkt-run --all: ./rp/fake", "  third: passed  <t>", "  flaky: failed (exit code 1)  <t>",
        "  steady: skipped: not started: --fail-fast after flaky: failed",
        "  third#2: skipped: not started: --fail-fast after flaky: failed",
        "tests:           4: 1 passed, 1 failed, 2 skipped", "run time:        <t>", "verdict:         failed"},
       ""},
      {{"2"}, 1,
       {"vkt-run --all: ./rp/fake", "  third: passed  <t>", "  flaky: failed (exit code 1)  <t>",
        "  steady: passed  <t>", "  third#2: passed  <t>", "  flaky#2: passed  <t>", "  steady#2: passed  <t>",
        "tests:           6: 5 passed, 1 failed", "run time:        <t>", "verdict:         failed"},
       ""},
  };
  for (const auto& c : cases) {
    // The script's counters outlive a run of vkt-run. Left in place, they would start the next
    // case at a later count, and flaky would no longer fail on its first run. Removing a file that
    // does not exist yet is not an error.
    for (const std::string test : {"third", "flaky", "steady"})
      std::filesystem::remove(folder_.path() / "rp" / (test + ".runs"));
    std::vector<std::string> arguments = {"--all", "--repeat"};
    // The first option of each case is the value of --repeat, so it has to follow directly.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"--json", "rp.jsonl", "--junit", "rp.xml", "./rp/fake"});
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.options.front();
    EXPECT_EQ(withoutTimes(run.out), lines(c.out)) << c.options.front();
    EXPECT_EQ(run.err, c.err) << c.options.front();
    // Every run is a testcase and a JSON summary of its own, by the same name.
    std::vector<std::string> shown, summaries, testcases;
    // The lines for single runs are the indented ones, and the name lies between the two spaces
    // and the colon: in "  third#2: passed" the colon is at 9, so 9 - 2 = 7 characters give
    // third#2.
    for (const auto& line : c.out)
      if (line.rfind("  ", 0) == 0) shown.push_back(line.substr(2, line.find(':') - 2));
    for (const auto& record : jsonLines(readFile(dir() + "/rp.jsonl")))
      if (record["type"] == "summary") summaries.push_back(record["test"]);
    const std::string junit = readFile(dir() + "/rp.xml");
    static const std::regex kTestcase("<testcase classname=\"fake\" name=\"([^\"]+)\"");
    // The iterator points into junit, so the text has to stay in a named string for as long as the
    // loop runs.
    for (auto it = std::sregex_iterator(junit.begin(), junit.end(), kTestcase); it != std::sregex_iterator(); ++it)
      testcases.push_back((*it)[1]);
    // Skipped runs are included, and the order must agree as well, since whole lists are compared.
    EXPECT_EQ(summaries, shown) << c.options.front();
    EXPECT_EQ(testcases, shown) << c.options.front();
  }
}

TEST_F(VktRunSelection, WrongSelectionOptionsAreUsageErrors) {
  // Each entry breaks one rule: a shard index that is not below its count, a missing count, a
  // negative number, an option without the one it belongs to, a repeat count of 0, an unknown
  // repeat word, or a pattern with a back-reference.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--all", "--shard", "3/3", "./fake"}, "--shard 3/3: must be K/N, whole numbers with 0 <= K < N"},
      {{"--all", "--shard", "1", "./fake"}, "--shard 1: must be K/N, whole numbers with 0 <= K < N"},
      {{"--all", "--shard", "-1/2", "./fake"}, "--shard -1/2: must be K/N, whole numbers with 0 <= K < N"},
      {{"--all", "--seed", "4", "./fake"}, "--seed goes with --shuffle"},
      {{"--all", "--shuffle", "--seed", "-1", "./fake"}, "--seed: must be a whole number"},
      {{"--shuffle", "./fake"}, "--rerun-failed, --allow-empty, --shuffle, --fail-fast and --repeat go with --all"},
      {{"--exclude", "x", "./fake"}, "--exclude and --shard go with --list or --all"},
      {{"--all", "--repeat", "until-fail:0", "./fake"},
       "--repeat until-fail:0: must be N, until-fail:N or until-pass:N, with N above 0"},
      {{"--all", "--repeat", "until:2", "./fake"},
       "--repeat until:2: must be N, until-fail:N or until-pass:N, with N above 0"},
      {{"--all", "--exclude", "(a)\\1", "./fake"}, "--exclude (a)\\1: a back-reference: not supported"},
  };
  for (const auto& [arguments, problem] : cases) {
    const auto run = vktRun(arguments);
    EXPECT_EQ(run.exitCode, 120) << problem;
    EXPECT_EQ(run.out, "") << problem;
    // The message is searched for rather than compared whole, so other text may stand around it.
    EXPECT_NE(run.err.find(problem), std::string::npos) << run.err;
  }
  const auto missing = vktRun({"--all", "--rerun-failed", "none.jsonl", "./fake"});
  EXPECT_EQ(missing.exitCode, 120);
  EXPECT_EQ(missing.err, "vkt-run: --rerun-failed: none.jsonl: cannot read the report: No such file or directory\n");
  // ran.txt has been left alone since the start of this test, so this one check covers all the
  // refused command lines above.
  EXPECT_EQ(takeRan(), std::vector<std::string>{});

  // A report is known by the form its first record names.
  const std::pair<const char*, const char*> kForeign[] = {
      {R"({"type":"summary","test":"fail1","verdict":"failed"})",
       "vkt-run: --rerun-failed: other.jsonl:1: not a vkt-run report (no reportFormat)\n"},
      {R"({"type":"start","test":"fail1","reportFormat":2})",
       "vkt-run: --rerun-failed: other.jsonl:1: reportFormat 2 is newer than this vkt-run reads (1)\n"},
  };
  // Both records name fail1, a test that exists and would fail. An accepted report could therefore
  // start it, and the empty ran.txt shows that the refusal came first.
  for (const auto& [first, err] : kForeign) {
    folder_.writeFile("other.jsonl", std::string(first) + "\n");
    const auto foreign = vktRun({"--all", "--rerun-failed", "other.jsonl", "./fake"});
    EXPECT_EQ(foreign.exitCode, 120);
    EXPECT_EQ(foreign.out, "");
    EXPECT_EQ(foreign.err, err);
    EXPECT_EQ(takeRan(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vkt::test
