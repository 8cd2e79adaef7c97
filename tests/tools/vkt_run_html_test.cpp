// vkt-run's HTML report as a browser shows it: rendered by headless Chromium, with JavaScript
// and without, in a network namespace of its own (it reaches out to update hosts by itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tool_runner.h"

namespace vkt::test {
namespace {

// Each -subtest ends its own way; two write texts that would be markup if a page took them so.
const std::string kScript = kScriptedTestHead + R"(case $t in
  pass) echo 'UpdatePercentage 100'; echo 'LogMessage 3 256 "checked 4096 bytes" "" ""'; echo EndOfTest ;;
  script) echo 'UpdatePercentage 40'; echo 'LogMessage 7 256 "<script>document.title=1</script>" "" "0x1"'
          echo EndOfTest; exit 1 ;;
  attribute) echo 'TestFailed 9 ""><img src=x onerror=document.title=2>"'; echo EndOfTest; exit 2 ;;
  crash) echo 'UpdatePercentage 70'; kill -SEGV $$ ;;
  stray) echo stray; echo EndOfTest ;;
  steps) for p in 0 10 25 40 55 70 85 100; do echo "UpdatePercentage $p"; sleep 0.05; done
         echo 'LogMessage 3 256 "walked 64 MiB" "" ""'; echo 'LogMessage 3 0 "" "" ""'; echo EndOfTest ;;
esac
)";

// seeded is declared here but has no branch in kScript: its -seed is required and has no default,
// so a suite skips it and the report gets a run that was never started. A test added here needs a
// branch in kScript, and the counts and lists expected in the tests below change with it.
const char* const kAnswer =
    "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n"
    "\t<TEST Name=\"pass\" FileName=\"fake\" Description=\"Passes\" >\n</TEST>\n"
    "\t<TEST Name=\"script\" FileName=\"fake\" Description=\"Fails with a script\" >\n</TEST>\n"
    "\t<TEST Name=\"attribute\" FileName=\"fake\" Description=\"Fails with an attribute\" >\n</TEST>\n"
    "\t<TEST Name=\"crash\" FileName=\"fake\" Description=\"Crashes\" >\n</TEST>\n"
    "\t<TEST Name=\"stray\" FileName=\"fake\" Description=\"Writes a stray line\" >\n</TEST>\n"
    "\t<TEST Name=\"seeded\" FileName=\"fake\" Description=\"Needs a seed\" >\n"
    "\t\t<ARGUMENT Name=\"-seed\" Type=\"uint\" Low=\"1\" Required=\"yes\" Description=\"No default\" />\n"
    "</TEST>\n"
    "\t<TEST Name=\"steps\" FileName=\"fake\" Description=\"Goes up in steps\" >\n</TEST>\n"
    "</DIAGNOSTIC>\n";

// The JUnit report as junitparser reads it, in the terms the page reader prints: the counts,
// then each testcase that did not pass, by name, with its type and message.
std::string junitAsPageSummary(const std::string& junitRead) {
  // Needs the plural word: the line of a single suite begins with "testsuite " and does not match,
  // so the overall counts are what is kept.
  static const std::regex kTotals("^testsuites (tests=.*)$");
  // "  fake / fail: failure[failed]: broken at 0x10" becomes "  fail: failed: broken at 0x10": the
  // class before the slash is dropped, the type runs to the first "]: " and the rest is the
  // message. A testcase that passed matches none of the three patterns and so falls away.
  static const std::regex kCase("^  [^ ]+ / (.*): (?:failure|error)\\[(.*?)\\]: (.*)$");
  static const std::regex kSkipped("^  [^ ]+ / (.*): skipped: (.*)$");
  std::string totals;
  std::vector<std::string> cases;
  std::istringstream in(junitRead);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kTotals)) totals = m[1].str() + "\n";
    else if (std::regex_match(line, m, kCase)) cases.push_back("  " + m[1].str() + ": " + m[2].str() + ": " + m[3].str() + "\n");
    else if (std::regex_match(line, m, kSkipped)) cases.push_back("  " + m[1].str() + ": skipped: " + m[2].str() + "\n");
  }
  // The result is compared as one string with what the page reader prints, so the order of the
  // testcases in the JUnit report must not matter.
  std::sort(cases.begin(), cases.end());
  for (const auto& c : cases) totals += c;
  return totals;
}

// A page that drives the report in a frame as a person would, and writes down what shows.
const char* const kDriver = R"(<!DOCTYPE html><html><body><iframe id="page" src="suite.html"></iframe><pre id="out"></pre>
<script>
document.getElementById('page').addEventListener('load', function () {
  var d = this.contentDocument, out = [];
  function shown(selector, name) {
    return Array.prototype.filter.call(d.querySelectorAll(selector), function (e) { return !e.hidden; })
        .map(name).join(' ');
  }
  function visible(what) {
    out.push(what + ': ' + shown('article.run', function (a) { return a.querySelector('.name').textContent; }) +
             ' | rows: ' + shown('tr.run', function (r) { return r.querySelector('.name').textContent; }) +
             ' | ' + d.getElementById('shown').textContent);
  }
  var search = d.getElementById('search');
  visible('all');
  search.value = 'SCRIPT';
  search.dispatchEvent(new Event('input'));
  visible('search');
  search.value = '';
  search.dispatchEvent(new Event('input'));
  d.querySelector('#counts [data-verdict="passed"]').click();
  d.querySelector('#counts [data-verdict="failed"]').click();
  visible('passed and failed off');
  d.querySelector('#counts [data-verdict="failed"]').click();
  visible('failed on again');
  document.getElementById('out').textContent = out.join('\n');
});
</script></body></html>
)";

// Each test gets a folder with the scripted executable, its catalog and a Chromium profile.
// vkt-run, the readers and Chromium are run in it, so a report named to vktRun by a relative name
// is found again through file().
class VktRunHtml : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("fake", kScript);
    folder_.writeFile("answer.txt", kAnswer);
    // vkt-run starts ./fake as a program, so the script needs its execute bit.
    std::filesystem::permissions(folder_.path() / "fake", std::filesystem::perms::owner_all);
    // JavaScript off the only way headless Chromium still renders: a profile whose preference says so.
    std::filesystem::create_directories(folder_.path() / "no-script" / "Default");
    // Default is the profile Chromium opens inside a --user-data-dir, so chromium("no-script",
    // ...) starts with this preference. The file has to be there before the first start on that
    // folder.
    folder_.writeFile("no-script/Default/Preferences",
                      R"({"profile":{"default_content_setting_values":{"javascript":2}}})");
  }
  ProcessResult vktRun(const std::vector<std::string>& arguments) { return runTool(VKT_RUN, arguments, dir()); }
  ProcessResult chromium(const std::string& profile, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-n", VKT_CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
                                    "--user-data-dir=" + file(profile.c_str())};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool("/usr/bin/unshare", all, dir());
  }
  // What the page reader sees in the page as Chromium rendered it.
  std::string renderedSummary(const char* page, bool javascript) {
    // --dump-dom prints the document as it stands after loading, not the bytes of the file, so the
    // reader judges what the page became. dom.html is written over at each call. The checks are
    // EXPECT because ASSERT needs a function returning void; after a failure the test goes on with
    // whatever was read.
    const auto dump = chromium(javascript ? "script" : "no-script", {"--dump-dom", "file://" + file(page)});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    folder_.writeFile("dom.html", dump.out);
    const auto read = runTool("/usr/bin/python3", {VKT_HTML_SUMMARY, file("dom.html")}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return read.out;
  }
  std::string junitSummary(const char* report) {
    const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, file(report)}, dir());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return junitAsPageSummary(read.out);
  }
  // The page with and without JavaScript shows what the JUnit report says: the same counts and
  // the same runs that did not pass, with what decided each.
  void expectPageAsJunit(const char* page, const char* junit) {
    const std::string expected = junitSummary(junit);
    // Neither the image in attribute's text nor the script in script's text may have become an
    // element, which leaves the one script of the page itself. With JavaScript off that element is
    // still in the document but does not run: the count stays at 1 and the controls are hidden.
    EXPECT_EQ(renderedSummary(page, true), expected + "controls shown\nimg=0 script=1\n");
    EXPECT_EQ(renderedSummary(page, false), expected + "controls hidden\nimg=0 script=1\n");
    // No file with the page's name and .spool added may be left once vkt-run has ended.
    EXPECT_FALSE(std::filesystem::exists(file(page) + ".spool"));
  }
  void screenshot(const char* page, const char* png, const char* size) {
    std::filesystem::create_directories(VKT_SCREENSHOTS);
    const std::string path = std::string(VKT_SCREENSHOTS) + "/" + png;
    // The pictures go outside the test's own folder, so one from an earlier run may still be
    // there; it would pass the check below even if Chromium wrote nothing.
    std::filesystem::remove(path);
    const auto shot = chromium("script", {"--window-size=" + std::string(size), "--hide-scrollbars",
                                          "--screenshot=" + path, "file://" + file(page)});
    EXPECT_EQ(shot.exitCode, 0) << shot.err;
    // The eight bytes of the PNG signature. None of them is NUL, so the literal is compared at its
    // full length.
    EXPECT_EQ(readFile(path).substr(0, 8), "\x89PNG\r\n\x1a\n") << path;
  }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  DriverFolder folder_;
};

TEST_F(VktRunHtml, TheRenderedSuitePageCountsAsTheJUnitReportDoes) {
  // The negative lookahead in the filter takes out steps and leaves six tests, seeded among them.
  const auto run = vktRun({"--all", "--html", "suite.html", "--junit", "suite.xml", "--filter", "^(?!steps)", "./fake",
                           "-dev=1", "-quick=1", "-percent=100"});
  // 128 + 11, as a shell reports SIGSEGV: the crash outranks the failures with their exit codes 1
  // and 2, and the protocol error.
  EXPECT_EQ(run.exitCode, 139);
  EXPECT_EQ(withoutTimes(run.out),
            lines({"vkt-run --all: ./fake -dev=1 -quick=1 -percent=100", "  pass: passed  <t>",
                   "  script: failed (exit code 1): <script>document.title=1</script>  <t>",
                   "  attribute: failed (exit code 2): \"><img src=x onerror=document.title=2>  <t>",
                   "  crash: crashed: SIGSEGV  <t>", "  stray: protocol error: line 1: not a protocol line: \"stray\"  <t>",
                   "  seeded: skipped: -seed: required, without a default, and not given",
                   "tests:           6: 1 passed, 2 failed, 1 crashed, 1 protocol error, 1 skipped",
                   "run time:        <t>", "verdict:         crashed"}));
  EXPECT_EQ(run.err, "");
  expectPageAsJunit("suite.html", "suite.xml");
  // The texts that would be markup are read as text (the reader prints what the page shows).
  const std::string shown = renderedSummary("suite.html", true);
  EXPECT_NE(shown.find("  script: failed: <script>document.title=1</script>\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  attribute: failed: \"><img src=x onerror=document.title=2>\n"), std::string::npos) << shown;
}

TEST_F(VktRunHtml, WithJavaScriptTheVerdictsFilterAndTheBoxSearches) {
  const auto run = vktRun({"--all", "--html", "suite.html", "--filter", "^(?!steps)", "./fake", "-dev=1", "-quick=1",
                           "-percent=100"});
  EXPECT_EQ(run.exitCode, 139);
  folder_.writeFile("driver.html", kDriver);
  const auto dump = chromium("script", {"--allow-file-access-from-files", "--dump-dom", "file://" + file("driver.html")});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  // The match holds iterators into dump.out, which has to live as long as it does. If the load
  // handler never ran, the pre element is empty: that still matches, and the comparison below is
  // what fails.
  const std::smatch written = [&] {
    std::smatch m;
    std::regex_search(dump.out, m, std::regex("<pre id=\"out\">([^<]*)</pre>"));
    return m;
  }();
  ASSERT_FALSE(written.empty()) << dump.out;
  // SCRIPT finds script, so the search ignores case. With passed and failed off, pass, attribute
  // and script go: 6 - 3 = 3. With failed on again just pass is missing: 5 of 6. Articles and
  // table rows have to agree at each step.
  EXPECT_EQ(written[1].str(),
            "all: crash attribute script stray pass seeded | rows: crash attribute script stray pass seeded | 6 of 6 runs shown\n"
            "search: script | rows: script | 1 of 6 runs shown\n"
            "passed and failed off: crash stray seeded | rows: crash stray seeded | 3 of 6 runs shown\n"
            "failed on again: crash attribute script stray seeded | rows: crash attribute script stray seeded | 5 of 6 runs "
            "shown");
}

TEST_F(VktRunHtml, ASingleRunWritesItsPageToo) {
  // Without --all the test's own exit code 2 becomes that of vkt-run.
  const auto run = vktRun({"--html", "run.html", "--junit", "run.xml", "./fake", "-subtest=attribute"});
  EXPECT_EQ(run.exitCode, 2);
  expectPageAsJunit("run.html", "run.xml");
}

// Pictures to look at, in the build folder: a suite's page, and one run's chart.
TEST_F(VktRunHtml, ScreenshotsOfASuiteAndOfOneChart) {
  // No filter here, so steps runs too and the page holds seven tests.
  const auto suite = vktRun({"--all", "--html", "suite.html", "./fake", "-dev=1", "-quick=1", "-percent=100"});
  EXPECT_EQ(suite.exitCode, 139);
  screenshot("suite.html", "suite.png", "1280,1600");
  // steps reports eight percentages from 0 to 100 with 50 ms after each, so the chart has values
  // spread over about 0.4 s.
  const auto steps = vktRun({"--html", "steps.html", "./fake", "-subtest=steps"});
  EXPECT_EQ(steps.exitCode, 0);
  screenshot("steps.html", "chart.png", "1000,700");
}

}  // namespace
}  // namespace vkt::test
