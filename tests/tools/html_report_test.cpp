/*
 * Builds run records by hand, renders them with HtmlReport into a string and checks the page by
 * exact substrings and regular expressions. Most tests go through pageOf, which opens the report,
 * adds the runs, finishes it and then requires the spool file to be gone. Runs are numbered from 1
 * in the order they are added, while the page sorts them by verdict and name, so the expected ids
 * show both orders at once. The last two tests drive HtmlReport directly, to destroy it without
 * finish and to make open fail.
 */
#include "tools/run/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace vkt::tools {
namespace {

TEST(HtmlEscaped, MakesEveryTextPlainText) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // An ampersand is escaped even where it already starts an entity, so &amp; turns into &amp;amp;
  // and the reader sees the very characters the test wrote.
  const Case kCases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
      {"&amp; & &#60;", "&amp;amp; &amp; &amp;#60;"},
      {"tab\there\nline", "tab\there\nline"},           // kept: standard error reads in lines
      {"\x1b[31mred\r", "\\x1B[31mred\\x0D"},             // control characters shown, never acted on
      {"\x7f \xc2\x85", "\\x7F \\u0085"},                 // DEL and C1
      {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // UTF-8 as it is
      {"\xff\xc3", "\xef\xbf\xbd\xef\xbf\xbd"},           // invalid UTF-8: U+FFFD each
      {"\xef\xbf\xbe", "\xef\xbf\xbd"},                   // U+FFFE
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(htmlEscaped(c.text), c.escaped);
  }
  // Stands outside the table because a const char* would end at the zero byte; the explicit length
  // 3 carries it through.
  EXPECT_EQ(htmlEscaped(std::string_view("a\0b", 3)), "a\\x00b");
}

// A finished run of a test that wrote `lines` and exited with `exitCode` (or died of signal 11).
RunRecord finishedRun(const std::string& name, const std::string& host, const std::vector<std::string>& lines,
                      std::optional<int> exitCode) {
  RunRecord record;
  record.name = name;
  record.host = host;
  record.program = "./memtest";
  record.command = {"./memtest", "-subtest=" + name};
  record.startTime = "2027-01-02T10:00:00.000Z";
  double seconds = 0;
  for (const auto& line : lines) record.noteLine({line, line.size()}, seconds += 0.5);
  // The first member tells an exit from a termination and so decides whether the number is an exit
  // code or a signal.
  record.exit = exitCode ? ExitStatus{true, *exitCode} : ExitStatus{false, 11};
  record.runSeconds = seconds + 0.5;
  record.finishProtocol();
  return record;
}

// Has no command, lines or exit status; the skip reason is enough for the verdict skipped and is
// also the text shown as what decided it.
RunRecord skippedRun(const std::string& name) {
  RunRecord record;
  record.name = name;
  record.skipReason = "-seed: required, without a default, and not given";
  return record;
}

// The page of the runs, and whether its spool was gone afterwards.
std::string pageOf(const std::vector<RunRecord>& runs, const std::string& title = "memtest") {
  test::ScratchFolder folder;
  const std::string spool = (folder.path() / "page.html.spool").u8string();
  std::ostringstream out;
  const TextDecoder decoder = *TextDecoder::named("UTF-8");
  {
    // The inner scope destroys the report before the spool is looked for and the page is read. The
    // stream and the decoder are declared outside it and so outlive the report.
    HtmlReport report(&out, spool, decoder, title);
    std::string problem;
    EXPECT_TRUE(report.open(problem)) << problem;
    for (const auto& run : runs) report.add(run);
    EXPECT_TRUE(report.finish());
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(spool)));
  return out.str();
}

// Every match of the pattern's first group, in order.
std::vector<std::string> allOf(const std::string& page, const char* pattern) {
  // A pattern needs a group, since just the first one is kept; patterns used for counting, such as
  // (<thead>), wrap their whole text in it. The regex must be a named object because the iterators
  // keep a pointer to it.
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

// In a 2.5 s run the two percentages come at 0.5 s and 1 s. The chart puts 120 units to a second
// and 0.8 units down for each percent short of 100, hence M60.0 40.0 for the first, H120.0V0.0 for
// the second and H300.0 for the end of the run.
const std::vector<std::string> kPassing = {"UpdatePercentage 50", "UpdatePercentage 100",
                                           "LogMessage 3 256 \"checked 4096 bytes\" \"\" \"\"", "EndOfTest"};
// Holds both an error message and a TestFailed line. The page must name the error text, broken at
// 0x10, as what decided the verdict, not pattern mismatch. Its 30 percent lies at 0.8 * 70 = 56 in
// the chart.
const std::vector<std::string> kFailing = {"UpdatePercentage 30", "LogMessage 7 256 \"broken at 0x10\" \"\" \"0x7\"",
                                           "TestFailed 7 \"pattern mismatch\"", "EndOfTest"};

TEST(HtmlReport, ShowsTheCountsATableAndEachRunFailuresFirst) {
  // The ids follow this order: walk 1, seeded 2, march 3, crc 4 and addr 5. Sorted by verdict and
  // name, the sections must then read 4, 3, 5, 1, 2. The crc run has neither lines nor an exit
  // code, which makes it the crashed one.
  const std::string page = pageOf({finishedRun("walk", "node1", kPassing, 0), skippedRun("seeded"),
                                   finishedRun("march", "node1", kFailing, 1), finishedRun("crc", "node1", {}, {}),
                                   finishedRun("addr", "node1", kPassing, 0)});
  // Searching backwards from position 0 can match just at the start, so this tests a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n", 0), 0u);
  EXPECT_EQ(page.substr(page.rfind("</script>")), "</script>\n</body>\n</html>\n");
  EXPECT_EQ(allOf(page, "<li class=\"count [^\"]*\" data-verdict=\"([^\"]*)\"><span class=\"number\">"),
            (std::vector<std::string>{"crashed", "failed", "passed", "skipped"}));
  EXPECT_EQ(allOf(page, "<span class=\"number\">([0-9]+)</span>"), (std::vector<std::string>{"1", "1", "2", "1"}));
  // The table and the sections in one order: by verdict, then by name.
  EXPECT_EQ(allOf(page, "<td class=\"name\"><a href=\"#run-[0-9]+\">([^<]*)</a>"),
            (std::vector<std::string>{"crc", "march", "addr", "walk", "seeded"}));
  EXPECT_EQ(allOf(page, "<article class=\"run [^\"]*\" id=\"run-([0-9]+)\""),
            (std::vector<std::string>{"4", "3", "5", "1", "2"}));
  EXPECT_EQ(page.find("<table class=\"grid\""), std::string::npos);  // one host: no grid
  // What decided each verdict that is not good, the exit code and how the run ended.
  EXPECT_EQ(allOf(page, "<strong class=\"decided\">([^<]*)</strong>"),
            (std::vector<std::string>{"crashed: " + signalName(11), "broken at 0x10",
                                      "-seed: required, without a default, and not given"}));
  // (in this platform's terms: "signal 11 (SIGSEGV)", "status 0x0000000B")
  const auto exitCodes = allOf(page, "\nExit code +([^\n]*)");
  EXPECT_NE(std::find(exitCodes.begin(), exitCodes.end(), "none, ended by " + terminationText(11) + ", no EndOfTest"),
            exitCodes.end());
  EXPECT_NE(std::find(exitCodes.begin(), exitCodes.end(), "1 after EndOfTest (line 4)"), exitCodes.end());
  EXPECT_NE(page.find("<mark class=\"e-testfailed\">line 3  TestFailed 7 &quot;pattern mismatch&quot;</mark>\n"),
            std::string::npos);
  EXPECT_NE(page.find("<mark class=\"e-error\">line 2  error  &quot;broken at 0x10&quot; &quot;0x7&quot;</mark>\n"),
            std::string::npos);
  // A chart for each run that wrote a percentage: from 0 s to the run's end, 100% at the top.
  EXPECT_EQ(allOf(page, "<path d=\"([^\"]*)\"/>"),
            (std::vector<std::string>{"M60.0 56.0H300.0", "M60.0 40.0H120.0V0.0H300.0", "M60.0 40.0H120.0V0.0H300.0"}));
  // One notice for two runs without a percentage: crc ran and wrote none, while seeded was skipped
  // and gets neither a chart nor the notice.
  EXPECT_EQ(allOf(page, "<p class=\"no-chart\">([^<]*)</p>"), (std::vector<std::string>{"No UpdatePercentage line."}));
  // Self-contained: nothing is fetched from anywhere.
  EXPECT_EQ(std::regex_search(page, std::regex("(src|href)=\"(?!#)")), false);
  // With this default in the page's content policy, a browser refuses to load whatever no other
  // directive allows.
  EXPECT_NE(page.find("content=\"default-src 'none'; "), std::string::npos);
}

TEST(HtmlReport, RunsOfSeveralHostsMakeAGridOfHostsAndTests) {
  // Ids again follow the order of adding: 1 and 2 are walk on node1 and node2, and 3 to 5 are
  // march on node1 to node3.
  const std::string page = pageOf({finishedRun("walk", "node1", kPassing, 0), finishedRun("walk", "node2", kFailing, 1),
                                   finishedRun("march", "node1", kPassing, 0), finishedRun("march", "node2", kPassing, 0),
                                   finishedRun("march", "node3", kPassing, 0)});
  EXPECT_NE(page.find("<h2>Hosts \u00d7 tests</h2>"), std::string::npos);
  // The host and the test with the failure first.
  EXPECT_EQ(allOf(page, "<th class=\"column\">([^<]*)</th>"), (std::vector<std::string>{"walk", "march"}));
  EXPECT_EQ(allOf(page, "<th class=\"row\">([^<]*)</th>"), (std::vector<std::string>{"node2", "node1", "node3"}));
  // Cells are read row by row, with walk before march, so node2 gives runs 2 and 4. The empty
  // string is walk on node3, which has no run. The lazy group stops at the nearest closing tag; a
  // greedy one could swallow several cells on one line.
  EXPECT_EQ(allOf(page, "<td class=\"cell\">(.*?)</td>"),
            (std::vector<std::string>{
                "<a class=\"k-failure\" data-run=\"2\" href=\"#run-2\" title=\"walk on node2: failed\">\u2717</a>",
                "<a class=\"k-good\" data-run=\"4\" href=\"#run-4\" title=\"march on node2: passed\">\u2713</a>",
                "<a class=\"k-good\" data-run=\"1\" href=\"#run-1\" title=\"walk on node1: passed\">\u2713</a>",
                "<a class=\"k-good\" data-run=\"3\" href=\"#run-3\" title=\"march on node1: passed\">\u2713</a>",
                "",
                "<a class=\"k-good\" data-run=\"5\" href=\"#run-5\" title=\"march on node3: passed\">\u2713</a>"}));
  EXPECT_NE(page.find("<p class=\"about\">5 runs on 3 hosts"), std::string::npos);
}

// The table and the grid of a large suite come in tables of 250 rows, only the first with the head.
TEST(HtmlReport, ALongTableOrGridComesInTablesOfItsRows) {
  // 251 rows are one more than a table holds, which forces a second table. Two hosts make 502 runs
  // but still 251 rows, so in a grid this long the tests are the rows and the hosts the columns,
  // unlike in the small grid above.
  for (const std::size_t hosts : {1u, 2u}) {
    std::vector<RunRecord> runs;
    for (std::size_t i = 0; i < 251; ++i)
      for (std::size_t h = 0; h < hosts; ++h)
        runs.push_back(finishedRun("t" + std::to_string(i), "node" + std::to_string(h), kPassing, 0));
    const std::string page = pageOf(runs);
    const std::string table = hosts == 1 ? "tests" : "grid";
    EXPECT_EQ(allOf(page, ("(<div class=\"rows\"><table class=\"" + table + "\")").c_str()).size(), 2u) << hosts;
    EXPECT_EQ(allOf(page, "(<thead>)").size(), 1u) << hosts;
    EXPECT_EQ(allOf(page, "(<tr class=\"run |<tr><th class=\"row\">)").size(), 251u) << hosts;
  }
}

// Whatever a test writes, and wherever: the page holds only its own elements and its own script.
TEST(HtmlReport, NoTextOfATestBecomesMarkup) {
  // Holds both kinds of quote and a closing bracket, so it would break out of element text and out
  // of an attribute quoted either way if it were written as it is.
  const std::string hostile = "<script>alert(1)</script>\"><img src=x onerror=alert(2)>'<svg onload=alert(3)>";
  RunRecord run = finishedRun(hostile, hostile, {"UpdatePercentage 10", "LogMessage 7 256 \"" + hostile + "\" \"\" \"" +
                                                     hostile + "\"", "TestFailed 1 \"" + hostile + "\"", hostile},
                              1);
  run.label = hostile;
  run.device = hostile;
  run.shard = hostile;
  run.noteError(hostile);
  run.command.push_back(hostile);
  // A second host makes the page include the grid, which puts test and host names into headings
  // and title attributes as well.
  RunRecord other = finishedRun("other", "<b>host</b>", kPassing, 0);
  const std::string page = pageOf({run, other}, hostile);
  // The names of the elements the page itself uses. An escaped tag starts with &lt; and cannot
  // match the pattern below, while an img that got through would be caught. A script would pass
  // this list, so script elements are counted separately.
  const std::set<std::string> ours = {
      "html", "head", "meta",    "title", "style", "body", "header", "h1",     "p",          "ul", "li",   "span",
      "div",  "input", "main",   "section", "h2",  "table", "colgroup", "col", "thead",      "tr", "th",   "tbody",
      "td",   "a",    "article", "h3",    "strong", "mark", "figure", "figcaption", "svg", "path", "h4",
      "ol",   "pre",  "script"};
  for (const auto& tag : allOf(page, "</?([A-Za-z][A-Za-z0-9]*)")) EXPECT_EQ(ours.count(tag), 1u) << tag;
  EXPECT_EQ(allOf(page, "(<script)").size(), 1u);
  EXPECT_EQ(page.find("onerror=alert(2)>"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"),
            std::string::npos);
}

TEST(HtmlReport, APageLeftUnfinishedIsFinishedWithTheRunsItHas) {
  test::ScratchFolder folder;
  const std::string spool = (folder.path() / "page.html.spool").u8string();
  std::ostringstream out;
  const TextDecoder decoder = *TextDecoder::named("UTF-8");
  {
    HtmlReport report(&out, spool, decoder, "memtest");
    std::string problem;
    ASSERT_TRUE(report.open(problem)) << problem;
    report.add(finishedRun("walk", "node1", kPassing, 0));
    // Shows that the spool exists while the report is open, so its absence after the scope is the
    // destructor's doing, as finish is not called here.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(spool)));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(spool)));
  EXPECT_EQ(allOf(out.str(), "<article class=\"run [^\"]*\" id=\"run-([0-9]+)\""), (std::vector<std::string>{"1"}));
  EXPECT_EQ(out.str().substr(out.str().size() - 8), "</html>\n");
}

TEST(HtmlReport, ASpoolThatCannotBeMadeIsSaid) {
  test::ScratchFolder folder;
  // The folder named missing is never created, so the file cannot be opened for writing.
  const std::string spool = (folder.path() / "missing" / "page.html.spool").u8string();
  std::ostringstream out;
  const TextDecoder decoder = *TextDecoder::named("UTF-8");
  HtmlReport report(&out, spool, decoder, "memtest");
  std::string problem;
  EXPECT_FALSE(report.open(problem));
  // Just the beginning is compared; the reason after the colon is left open and printed if the
  // check fails.
  EXPECT_EQ(problem.rfind("cannot write the HTML spool file " + spool + ": ", 0), 0u) << problem;
}

}  // namespace
}  // namespace vkt::tools
