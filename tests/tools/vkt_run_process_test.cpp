#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

const std::vector<std::string> kTestParameters = {"-dev=d", "-quick=true", "-percent=10", "-subtest=s"};

// vkt-run on the test driver, which makes the library calls listed in calls.txt.
class VktRunTest : public ::testing::Test {
 protected:
  ProcessResult runDriver(const std::vector<std::string>& options, const std::vector<std::string>& calls,
                          const std::vector<std::string>& parameters = kTestParameters) {
    folder_.writeFile("calls.txt", lines(calls));
    std::vector<std::string> arguments = options;
    arguments.push_back(probe());
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    return runTool(VKT_RUN, arguments, dir(), {{"VKT_DRIVER_CALLS", dir() + "/calls.txt"}});
  }
  // vkt-run on a shell script standing in for a test, for output the library never writes.
  ProcessResult runScript(const std::vector<std::string>& options, const std::string& script) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"/bin/sh", "-c", script});
    return runTool(VKT_RUN, arguments, dir());
  }
  std::string probe() const { return folder_.programPath(); }
  std::string dir() const { return folder_.path().string(); }
  std::string file(const char* name) const { return dir() + "/" + name; }

  DriverFolder folder_;
};

std::vector<Json> jsonLines(const std::string& text) {
  std::vector<Json> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    Json j = Json::parse(line);
    j.erase("runSeconds");  // differs from run to run
    result.push_back(j);
  }
  return result;
}

TEST_F(VktRunTest, PassRunEndsWithTheSummaryAndWritesNoEscapeCodesWithoutATerminal) {
  const auto run = runDriver({}, {"percent\t50", "string\tcopying a.txt", "error\tdisk full\t0x20", "result\t0",
                                  "debug", "percent\t100", "end\t0"});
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
  const auto run = runDriver({"--json", "run.jsonl"}, {"percent\t7", "string\tsay \"hi\"", "result\t-1", "end\t4"});
  EXPECT_EQ(run.exitCode, 4);
  const std::vector<Json> expected = {
      {{"type", "start"},
       {"command", {probe(), "-dev=d", "-quick=true", "-percent=10", "-subtest=s"}},
       {"program", probe()},
       {"subtest", "s"}},
      {{"type", "event"}, {"line", 1}, {"kind", "UpdatePercentage"}, {"percent", 7},
       {"raw", "UpdatePercentage 7"}, {"crlf", false}},
      {{"type", "event"}, {"line", 2}, {"kind", "LogMessage"}, {"form", "plain"}, {"role", "string"},
       {"category", 3}, {"categoryName", "Subtests"}, {"messageNumber", 256}, {"parameter", "say \"hi\""},
       {"secondText", ""}, {"thirdText", ""}, {"ambiguous", false},
       {"raw", "LogMessage 3 256 \"say \"hi\"\" \"\" \"\""}, {"crlf", false}},
      {{"type", "event"}, {"line", 3}, {"kind", "LogMessage"}, {"form", "plain"}, {"role", "result"},
       {"category", 3}, {"categoryName", "Subtests"}, {"messageNumber", 4294967295u}, {"parameter", ""},
       {"secondText", ""}, {"thirdText", ""}, {"ambiguous", false},
       {"raw", "LogMessage 3 4294967295 \"\" \"\" \"\""}, {"crlf", false}},
      {{"type", "event"}, {"line", 4}, {"kind", "EndOfTest"}, {"raw", "EndOfTest"}, {"crlf", false}},
      {{"type", "summary"}, {"verdict", "failed"}, {"exitCode", 4}, {"signal", nullptr}, {"endOfTest", true},
       {"testFailed", false}, {"percentUpdates", 1}, {"lastPercent", 7}, {"endedBy", nullptr},
       {"interruptedBy", nullptr}, {"startError", nullptr}, {"argumentViolations", 0}, {"lines", 4},
       {"protocolErrors", Json::array()}, {"protocolErrorCount", 0}, {"vktRunExitCode", 4}},
  };
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl"))), expected);
}

TEST_F(VktRunTest, MissingTestParameterIsAFailedRunWithoutProtocolErrors) {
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
                                         "verdict:         failed",
                                     }));
  EXPECT_EQ(run.exitCode, 1);
}

// The precedence table: the first row that applies decides.
TEST_F(VktRunTest, ExitCodeIsTheTestsOrOneOfItsOwn) {
  struct Case { const char* what; std::vector<std::string> command; int exitCode; const char* verdict; };
  const Case kCases[] = {
      {"the test's own code", {"/bin/sh", "-c", "echo EndOfTest; exit 3"}, 3, "failed"},
      {"a pass", {"/bin/sh", "-c", "echo EndOfTest"}, 0, "passed"},
      {"no EndOfTest", {"/bin/sh", "-c", "exit 0"}, 122, "protocol error"},
      {"exit code 0 after TestFailed", {"/bin/sh", "-c", "echo 'TestFailed 1 \"x\"'; echo EndOfTest"}, 122, "protocol error"},
      {"TestFailed and a failing code", {"/bin/sh", "-c", "echo 'TestFailed 1 \"x\"'; echo EndOfTest; exit 1"}, 1, "failed"},
      {"the test's code wins over a protocol error", {"/bin/sh", "-c", "echo stray; echo EndOfTest; exit 1"}, 1, "failed"},
      {"ended by a signal", {"/bin/sh", "-c", "kill -9 $$"}, 137, "crashed"},
      {"a crash wins over its code", {"/bin/sh", "-c", "echo EndOfTest; kill -SEGV $$"}, 139, "crashed"},
      {"LogError and exit 0", {"/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'; echo EndOfTest"}, 0, "passed"},
      {"LogError and exit 0, --fail-on-error",
       {"--fail-on-error", "/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'; echo EndOfTest"}, 123,
       "error reported"},
      {"--fail-on-error and a protocol error",
       {"--fail-on-error", "/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'"}, 122, "protocol error"},
      {"cannot start", {"./no-such-test"}, 125, "could not start"},
      {"timeout wins over the signal that ended it", {"--timeout", "0.2", "/bin/sh", "-c", "sleep 5"}, 124, "timed out"},
      {"bad vkt-run option", {"--no-such-option", "/bin/true"}, 120, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto run = runTool(VKT_RUN, c.command, dir());
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.verdict) {
      EXPECT_NE(run.out.find(std::string("verdict:         ") + c.verdict + "\n"), std::string::npos) << run.out;
    }
  }
}

TEST_F(VktRunTest, ProtocolErrorsAreListedWithTheirLineNumbers) {
  const auto run = runScript({}, "printf 'UpdatePercentage 5\\nhello\\n\\nEndOfTest\\nUpdatePercentage 6\\nEndOfTest'");
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: /bin/sh -c printf 'UpdatePercentage 5\\nhello\\n\\nEndOfTest\\nUpdatePercentage 6\\nEndOfTest'",
                                         "progress:        2 update(s), last 6%",
                                         "TestFailed:      none",
                                         "EndOfTest:       line 4",
                                         "exit code:       0",
                                         "run time:        <t>",
                                         "protocol errors: 5",
                                         "  line 2: not a protocol line: \"hello\"",
                                         "  line 3: empty line: \"\"",
                                         "  line 5: output after EndOfTest (line 4): \"UpdatePercentage 6\"",
                                         "  line 6: output after EndOfTest (line 4): \"EndOfTest\"",
                                         "  line 6: output ends inside line 6 (no line end)",
                                         "verdict:         protocol error",
                                     }));
  EXPECT_EQ(run.exitCode, 122);
}

TEST_F(VktRunTest, ALineBreakInsideATextBreaksTheProtocolAndQuotesAreFlagged) {
  const auto run = runDriver({}, {"string\tone\\ntwo", "string\ta\" \"b", "end\t0"});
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

TEST_F(VktRunTest, CrLfLineEndsAreLineEnds) {
  const auto run = runScript({"--json", "run.jsonl"}, "printf 'UpdatePercentage 5\\r\\nEndOfTest\\r\\n'");
  EXPECT_EQ(run.exitCode, 0);
  const auto events = jsonLines(readFile(file("run.jsonl")));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]["raw"], "UpdatePercentage 5");
  EXPECT_EQ(events[1]["crlf"], true);
  EXPECT_EQ(events[2]["kind"], "EndOfTest");
  EXPECT_EQ(events[3]["verdict"], "passed");
}

TEST_F(VktRunTest, StandardErrorOfTheTestPassesThroughUnchanged) {
  const auto run = runScript({}, "printf 'warn\\001ing\\r\\n' >&2; echo EndOfTest; printf 'no line end' >&2");
  EXPECT_EQ(run.err, "warn\001ing\r\nno line end");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktRunTest, TimeoutEndsTheTestAndNamesTheSignal) {
  const auto run = runScript({"--timeout", "0.3"}, "echo 'UpdatePercentage 1'; exec sleep 30");
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: /bin/sh -c echo 'UpdatePercentage 1'; exec sleep 30",
                                         "progress:        1 update(s), last 1%",
                                         "TestFailed:      none",
                                         "EndOfTest:       not received",
                                         "ended by vkt-run: timeout: still running after 0.30 s",
                                         "exit code:       none, ended by signal 15 (SIGTERM)",
                                         "run time:        <t>",
                                         "protocol errors: 1",
                                         "  no EndOfTest line",
                                         "verdict:         timed out",
                                     }));
  EXPECT_EQ(run.exitCode, 124);
}

TEST_F(VktRunTest, StallEndsATestThatSendsNoLine) {
  const auto run = runScript({"--stall", "0.4", "--json", "run.jsonl"},
                             "echo 'UpdatePercentage 1'; sleep 0.2; echo 'UpdatePercentage 2'; exec sleep 30");
  EXPECT_NE(run.out.find("ended by vkt-run: stall: no line for 0.40 s\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("progress:        2 update(s), last 2%\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 124);
  const auto records = jsonLines(readFile(file("run.jsonl")));
  EXPECT_EQ(records.back()["endedBy"], "stall");
  EXPECT_EQ(records.back()["signal"], 15);
}

TEST_F(VktRunTest, JunitReportOfAFailedRun) {
  const auto run = runDriver({"--junit", "report.xml"}, {"string\t<a & b>", "error\tbad\t0x1", "end\t1"});
  EXPECT_EQ(run.exitCode, 1);
  static const std::regex kTime("time=\"[0-9.]+\"");
  EXPECT_EQ(std::regex_replace(readFile(file("report.xml")), kTime, "time=\"<t>\""),
            lines({
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "<testsuites tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"<t>\">",
                "  <testsuite name=\"probe\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"<t>\">",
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

TEST_F(VktRunTest, TranscriptKeepsTheRawBytesForReplay) {
  const std::string bytes = "UpdatePercentage 40\r\nLogMessage 3 0 \"\" \"\" \"\"\r\nEndOfTest\r\n";
  const auto run = runScript({"--transcript", "out.raw"}, "printf 'UpdatePercentage 40\\r\\nLogMessage 3 0 \"\" \"\" \"\"\\r\\nEndOfTest\\r\\n'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readFile(file("out.raw")), bytes);

  const auto replay = runTool(VKT_RUN, {"--replay", "out.raw"}, dir());
  EXPECT_EQ(withoutRunTime(replay.out), lines({
                                            "vkt-run: --replay out.raw",
                                            "replay of:       /bin/sh -c printf 'UpdatePercentage 40\\r\\nLogMessage 3 0 "
                                            "\"\" \"\" \"\"\\r\\nEndOfTest\\r\\n'",
                                            "  line 2: result 0",
                                            "progress:        1 update(s), last 40%",
                                            "TestFailed:      none",
                                            "EndOfTest:       line 3",
                                            "exit code:       0",
                                            "run time:        <t>",
                                            "protocol errors: none",
                                            "verdict:         passed",
                                        }));
  EXPECT_EQ(replay.exitCode, 0);
}

TEST_F(VktRunTest, CheckArgsReportsACatalogThatDoesNotLoad) {
  const auto run = runDriver({"--check-args"}, {"end\t0"});
  EXPECT_EQ(run.err, "vkt-run: catalog not loaded: Document " + probe() +
                         ".catalog.xml not parsed successfully: the file cannot be read: No such file or directory\n");
  EXPECT_EQ(run.exitCode, 0);  // without --strict the test still runs

  const auto strict = runDriver({"--check-args", "--strict"}, {"end\t0"});
  EXPECT_EQ(strict.exitCode, 121);
  EXPECT_NE(strict.out.find("verdict:         refused\n"), std::string::npos) << strict.out;
}

// A pseudo-terminal from script(1): vkt-run's standard error is a terminal there.
TEST_F(VktRunTest, DrawsTheProgressBarOnATerminal) {
  folder_.writeFile("calls.txt", lines({"percent\t50", "string\tcopying a.txt", "percent\t100", "end\t0"}));
  const Environment environment = {{"VKT_DRIVER_CALLS", dir() + "/calls.txt"}, {"TERM", "xterm"}};
  auto underTerminal = [&](const std::string& options) {
    const std::string command = std::string(VKT_RUN) + " " + options + " " + probe() +
                                " -dev=d -quick=true -percent=1 -subtest=s";
    return runTool("/usr/bin/script", {"-qfec", command, "/dev/null"}, dir(), environment);
  };
  const auto run = underTerminal("");
  EXPECT_NE(run.out.find("\r\033[K[###############---------------] 50%"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\033[Kcopying a.txt\r\033[1A"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[##############################] 100%"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("verdict:         passed"), std::string::npos) << run.out;

  const auto plain = underTerminal("--progress never");
  EXPECT_EQ(plain.out.find('\033'), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace vkt::test
