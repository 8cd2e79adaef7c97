/*
 * Runs vkt-run on a scripted driver program and checks how its output is turned into a summary,
 * JSON Lines, a JUnit report and an exit code. Each test passes a list of calls to runDriver; the
 * driver prints protocol lines for them, and their position in that output gives the line numbers
 * in the expected text. Reports are written to the test's folder and read back from there. The
 * remaining cases cover a missing parameter, a catalog that does not load, broken protocol lines
 * and output too long to be shown in full.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// The driver's lines end in CR LF on Windows, where the C runtime writes text mode.
const bool kCrLf = platformLines("\n") != "\n";

TEST_F(VktRunTest, PassRunEndsWithTheSummaryAndWritesNoEscapeCodesWithoutATerminal) {
  const auto run = runDriver({}, {"percent\t50", "string\tcopying a.txt", "error\tdisk full\t0x20", "result\t0",
                                  "debug", "percent\t100", "end\t0"});
  // The exact comparison also covers the escape codes: a single one in the captured output would
  // break it.
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: " + probe() + " -dev=d -quick=true -percent=10 -subtest=s",
                                         "  line 2: string \"copying a.txt\"",
                                         "  line 3: error  \"disk full\" \"0x20\"",
                                         "  line 4: result 0",
                                         "  line 5: debug",
                                         "progress:        2 update(s), last 100%",
                                         "TestFailed:      none",
                                         "EndOfTest:       line 7",
                                         "exit code:       0",
                                         "run time:        <t>",
                                         "protocol errors: none",
                                         "verdict:         passed",
                                     }));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktRunTest, JsonLinesHoldEveryEventAndTheSummary) {
  // The result call with -1 comes out as message number 4294967295, which is -1 taken as an
  // unsigned 32-bit value. The exit code 4 is handed on by vkt-run and, with no error line in the
  // run, also becomes firstError.
  const auto run = runDriver({"--json", "run.jsonl"}, {"percent\t7", "string\tsay \"hi\"", "result\t-1", "end\t4"});
  EXPECT_EQ(run.exitCode, 4);
  // One start record, one event for each line and one summary, in that order. startTime and host,
  // which the JUnit test reads from the start record, differ from run to run and are not listed,
  // so jsonLines has to leave them out. An empty list has to be written Json::array(), because
  // empty braces would give null.
  const std::vector<Json> expected = {
      {{"type", "start"},
       {"reportFormat", 1},
       {"command", {probe(), "-dev=d", "-quick=true", "-percent=10", "-subtest=s"}},
       {"device", "d"},
       {"program", probe()},
       {"subtest", "s"}},
      {{"type", "event"}, {"line", 1}, {"kind", "UpdatePercentage"}, {"percent", 7},
       {"raw", "UpdatePercentage 7"}, {"crlf", kCrLf}},
      {{"type", "event"}, {"line", 2}, {"kind", "LogMessage"}, {"form", "plain"}, {"role", "string"},
       {"category", 3}, {"categoryName", "Subtests"}, {"messageNumber", 256}, {"parameter", "say \"hi\""},
       {"text", "say \"hi\""}, {"secondText", ""}, {"thirdText", ""}, {"ambiguous", false},
       {"raw", "LogMessage 3 256 \"say \"hi\"\" \"\" \"\""}, {"crlf", kCrLf}},
      {{"type", "event"}, {"line", 3}, {"kind", "LogMessage"}, {"form", "plain"}, {"role", "result"},
       {"category", 3}, {"categoryName", "Subtests"}, {"messageNumber", 4294967295u}, {"parameter", ""},
       {"text", ""}, {"secondText", ""}, {"thirdText", ""}, {"ambiguous", false},
       {"raw", "LogMessage 3 4294967295 \"\" \"\" \"\""}, {"crlf", kCrLf}},
      {{"type", "event"}, {"line", 4}, {"kind", "EndOfTest"}, {"raw", "EndOfTest"}, {"crlf", kCrLf}},
      {{"type", "summary"}, {"verdict", "failed"}, {"exitCode", 4}, {"signal", nullptr}, {"endOfTest", true},
       {"testFailed", false}, {"percentUpdates", 1}, {"lastPercent", 7}, {"endedBy", nullptr},
       {"interruptedBy", nullptr}, {"startError", nullptr}, {"argumentViolations", 0}, {"lines", 4},
       {"protocolErrors", Json::array()}, {"protocolErrorCount", 0}, {"firstError", "exit code 4"},
       {"vktRunExitCode", 4}},
  };
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl"))), expected);
}

// The harness's fault, not the device's: an error with vkt-run's own exit code.
TEST_F(VktRunTest, MissingTestParameterIsAnErrorWithoutProtocolErrors) {
  // The third argument replaces the default parameters, here without -dev. No calls are needed,
  // since the missing parameter is reported before any would count.
  const auto run = runDriver({}, {}, {"-quick=true", "-percent=1", "-subtest=s"});
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: " + probe() + " -quick=true -percent=1 -subtest=s",
                                         "  line 1: TestFailed 4097 \"Required parameter not found: -dev\"",
                                         "  line 2: message 8 (ServiceErrors) 10 \"-dev\" \"\" \"0x1001\"",
                                         "progress:        no UpdatePercentage line",
                                         "TestFailed:      line 1",
                                         "EndOfTest:       line 3",
                                         "exit code:       1",
                                         "run time:        <t>",
                                         "protocol errors: none",
                                         "verdict:         error",
                                     }));
  // The driver itself exits with 1, as the summary says; vkt-run does not hand that on here but
  // returns 118.
  EXPECT_EQ(run.exitCode, 118);
}

// A catalog the library cannot load is named by the library's own exit code, which a POSIX exit
// status cuts to its low 8 bits, and by the library's message on one line.
TEST_F(VktRunTest, ACatalogThatDoesNotLoadIsNamedWithTheLibrarysCodeAndMessage) {
  // A null catalog means that no file is written for the case.
  struct Case { const char* catalog; const char* problem; };
  // The case without a file has to come first: both share one folder, and the file written for the
  // second would still be there. The second catalog never closes its TEST element.
  const Case kCases[] = {
      {nullptr, "the file cannot be read"},
      {"<DIAGNOSTIC Name=\"probe\">\n<TEST Name=\"a\">\n</DIAGNOSTIC>\n", "not parsed successfully"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.problem);
    if (c.catalog) folder_.writeFile("probe.catalog.xml", c.catalog);
    // The driver is asked directly first; its exit code and message are the reference for what
    // vkt-run --list has to report.
    const auto library = folder_.run({"-catalog=true"});
    // 4098 is 16 * 256 + 2, so a POSIX status keeps only 2. Masking both sides lets the check hold
    // where the full code survives as well.
    ASSERT_EQ(library.exitCode & 0xFF, 4098 & 0xFF) << library.err;
    const std::string text = std::regex_replace(library.err, std::regex("\r\n"), "\n");
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    ASSERT_EQ(text.rfind("Error loading catalog file:\n\t", 0), 0u) << text;
    // 29 is the length of the prefix just checked: 27 characters up to the colon, then the line
    // break and the tab. The reason runs from there to the end of that line.
    const std::string reason = text.substr(29, text.find('\n', 29) - 29);
    EXPECT_NE(reason.find(c.problem), std::string::npos) << reason;
    const auto list = runTool(VKT_RUN, {"--list", probe()}, dir());
    EXPECT_EQ(list.exitCode, library.exitCode);
    EXPECT_EQ(list.out, "");
    // The library's text is passed on unchanged, followed by vkt-run's own line. That line has the
    // full 4098 even where the exit status is cut to 2, and puts a space in place of the line
    // break and tab.
    EXPECT_EQ(list.err, library.err + "vkt-run: " + probe() +
                            " -catalog=true gave no catalog: failed, exit code 4098: Error loading catalog file: " +
                            reason + "\n");
  }
}

TEST_F(VktRunTest, ALineBreakInsideATextBreaksTheProtocolAndQuotesAreFlagged) {
  const auto run = runDriver({}, {"string\tone\\ntwo", "string\ta\" \"b", "end\t0"});
  // Two protocol errors outweigh the rest: the verdict is protocol error although the exit code is
  // 0 and EndOfTest came.
  EXPECT_EQ(withoutRunTime(run.out),
            lines({
                "vkt-run: " + probe() + " -dev=d -quick=true -percent=10 -subtest=s",
                "  line 3: string \"a\" \"b\"  [quotes inside a text: more than one reading fits]",
                "progress:        no UpdatePercentage line",
                "TestFailed:      none",
                "EndOfTest:       line 4",
                "exit code:       0",
                "run time:        <t>",
                "protocol errors: 2",
                "  line 1: LogMessage needs three quoted texts: \"LogMessage 3 256 \"one\"",
                "  line 2: not a protocol line: \"two\" \"\" \"\"\"",
                "verdict:         protocol error",
            }));
}

TEST_F(VktRunTest, JunitReportOfAFailedRun) {
  // Both reports come from the same run, so the JSON start record can supply the values that the
  // XML must repeat. The angle brackets and the ampersand in the text are there to be escaped.
  const auto run = runDriver({"--junit", "report.xml", "--json", "report.jsonl"},
                             {"string\t<a & b>", "error\tbad\t0x1", "end\t1"});
  EXPECT_EQ(run.exitCode, 1);
  // The testsuite's time stamp and host are the run's own, as its JSON start record has them.
  const Json start = Json::parse(readFile(file("report.jsonl")).substr(0, readFile(file("report.jsonl")).find('\n')));
  const std::string startTime = start["startTime"];
  // Matches the time attributes alone: in timestamp="..." the word time is not followed directly
  // by the equals sign, so that attribute is still compared.
  static const std::regex kTime("time=\"[0-9.]+\"");
  // The failure's message is the text of the error line, without its 0x1. system-out holds the
  // protocol lines as written, with quotes, brackets and ampersand escaped, so the first text
  // appears as &lt;a &amp; b&gt;.
  EXPECT_EQ(std::regex_replace(readFile(file("report.xml")), kTime, "time=\"<t>\""),
            lines({
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "<testsuites tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"<t>\">",
                "  <testsuite name=\"probe\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"<t>\" timestamp=\"" +
                    startTime.substr(0, 19) + "\" hostname=\"" + start["host"].get<std::string>() + "\">",
                "    <properties>",
                "      <property name=\"command\" value=\"" + probe() + " -dev=d -quick=true -percent=10 -subtest=s\"/>",
                "      <property name=\"arguments\" value=\"-dev=d -quick=true -percent=10 -subtest=s\"/>",
                "      <property name=\"device\" value=\"d\"/>",
                "      <property name=\"exitCode\" value=\"1\"/>",
                "      <property name=\"vktRunVersion\" value=\"" VKT_PROJECT_VERSION "\"/>",
                "    </properties>",
                "    <testcase classname=\"probe\" name=\"s\" time=\"<t>\">",
                "      <failure message=\"bad\" type=\"failed\">verdict: failed",
                "exit code: 1",
                "</failure>",
                "      <system-out>LogMessage 3 256 &quot;&lt;a &amp; b&gt;&quot; &quot;&quot; &quot;&quot;",
                "LogMessage 7 256 &quot;bad&quot; &quot;&quot; &quot;0x1&quot;",
                "EndOfTest",
                "</system-out>",
                "      <system-err></system-err>",
                "    </testcase>",
                "  </testsuite>",
                "</testsuites>",
            }));
}

// Events are kept by count and the first and last of each kind; the JSON Lines hold all.
TEST_F(VktRunTest, KeepsTheFirstAndLastEventsOfEachKindAndStreamsAll) {
  const auto run = runDriver({"--json", "run.jsonl"}, {"many\t500\tline ", "end\t0"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("  line 20: string \"line 19\"\n  line 481: string \"line 480\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  ... 460 LogMessage and 0 TestFailed line(s) not shown: the first and last 20 of each kind are\n"),
            std::string::npos)
      << run.out;
  // 500 messages, EndOfTest, the start record and the summary make 503.
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl"))).size(), 503u);
}

}  // namespace
}  // namespace vkt::test
