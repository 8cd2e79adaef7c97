#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "process_scan.h"
#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// The behaviours every platform's vkt-run shares, against the stand-in test, which runs
// everywhere (tests/tools/stand_in).
class VktRunPlatform : public VktRunTest {
 protected:
  ProcessResult runStandIn(const std::vector<std::string>& options, const std::vector<std::string>& standIn) {
    std::vector<std::string> arguments = options;
    arguments.push_back(VKT_STAND_IN);
    arguments.insert(arguments.end(), standIn.begin(), standIn.end());
    return runTool(VKT_RUN, arguments, dir());
  }
};

// The padding must match the summary's column, and the line end keeps a verdict from matching as
// the start of a longer one.
std::string verdictLine(const std::string& verdict) { return "verdict:         " + verdict + "\n"; }

// The precedence table's rows a test executable reaches on every platform.
TEST_F(VktRunPlatform, ExitCodeAndVerdictOfEachEnd) {
  struct Case { const char* what; std::vector<std::string> options; std::vector<std::string> standIn; int exitCode;
                std::string verdict; };
  const Case kCases[] = {
      {"a pass", {}, {"exit", "0"}, 0, "passed"},
      {"the test's own code", {}, {"exit", "3"}, 3, "failed"},
      {"CR LF line ends", {}, {"crlf"}, 0, "passed"},
      {"a page fault", {}, {"crash"}, VKT_CRASH_EXIT, "crashed"},
      {"a timeout", {"--timeout", "0.3"}, {"sleep"}, 124, "timed out"},
      {"stalled", {"--stall", "0.3"}, {"sleep"}, 124, "stalled"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto run = runStandIn(c.options, c.standIn);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(verdictLine(c.verdict)), std::string::npos) << run.out;
    if (c.verdict == "crashed") {
      EXPECT_NE(run.out.find(std::string(" (") + VKT_CRASH_NAME + ")\n"), std::string::npos) << run.out;
    }
  }
  // runStandIn would name a program that exists, so this case calls runTool itself.
  const auto missing = runTool(VKT_RUN, {dir() + "/no-such-test"}, dir());
  EXPECT_EQ(missing.exitCode, 125);
  EXPECT_NE(missing.out.find(verdictLine("could not start")), std::string::npos) << missing.out;
}

// A crash's status survives the record: the summary keeps it unsigned, as Windows writes an
// NTSTATUS, and a replay of the transcript ends the same way.
TEST_F(VktRunPlatform, ACrashKeepsItsStatusInTheRecordAndTheReplay) {
  const auto run = runStandIn({"--json", "run.jsonl", "--transcript", "run.raw"}, {"crash"});
  ASSERT_EQ(run.exitCode, VKT_CRASH_EXIT) << run.out << run.err;
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl"))).back()["signal"], Json(VKT_CRASH_STATUS));
  const auto replay = runTool(VKT_RUN, {"--replay", "run.raw"}, dir());
  EXPECT_EQ(replay.exitCode, VKT_CRASH_EXIT) << replay.out << replay.err;
  // The headings of a run and its replay differ, so the comparison starts at the exit code. If
  // that label is missing, substr throws and the test fails.
  EXPECT_EQ(replay.out.substr(replay.out.find("exit code:")), run.out.substr(run.out.find("exit code:")));
}

// Every platform's vkt-run writes the same HTML page; a crash reads in its platform's terms.
TEST_F(VktRunPlatform, TheHtmlReportOfACrash) {
  const auto run = runStandIn({"--html", "run.html"}, {"crash"});
  ASSERT_EQ(run.exitCode, VKT_CRASH_EXIT) << run.out << run.err;
  const std::string page = readFile(file("run.html"));
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<li class=\"count k-error\" data-verdict=\"crashed\"><span class=\"number\">1</span>"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(page, std::regex(std::string("\nExit code +none, ended by (signal 11|status "
                                                            "0xC0000005) \\(") + VKT_CRASH_NAME + "\\)[^<\n]*\n")));
  EXPECT_EQ(page.substr(page.rfind("</body>")), "</body>\n</html>\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(file("run.html") + ".spool")));
}

TEST_F(VktRunPlatform, CrLfIsOneLineEnd) {
  const auto run = runStandIn({"--json", "run.jsonl"}, {"crlf"});
  EXPECT_EQ(run.exitCode, 0);
  const auto events = jsonLines(readFile(file("run.jsonl")));
  // The start record, two lines and the summary make four; a CR LF taken for two line ends would
  // add empty lines.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]["raw"], "UpdatePercentage 5");
  EXPECT_EQ(events[1]["crlf"], true);
  EXPECT_EQ(events[2]["kind"], "EndOfTest");
  EXPECT_EQ(events[3]["protocolErrorCount"], 0);
  EXPECT_EQ(events[3]["verdict"], "passed");
}

// Blanks, quotes and backslashes in every place the command-line rules treat differently.
TEST_F(VktRunPlatform, ArgumentsArriveInTheTestsArgvIntact) {
  // By the Windows rules, backslashes before a quote are doubled and the quote gets one more, so
  // two backslashes and a quote travel as five and a quote. The words with % & | < > ^ would
  // change if a command shell came between.
  const std::vector<std::string> kArguments = {
      "two words", "\"quoted\"", "in\"side", "back\\slash", "trailing\\", "\\\\server\\share\\",
      "slash before quote\\\"", "\\\\\"", "tab\there", "-name=a b\\c", "%PATH%", "a&b|c<d>e^f",
  };
  std::vector<std::string> standIn = {"args"};
  standIn.insert(standIn.end(), kArguments.begin(), kArguments.end());
  const auto run = runStandIn({"--transcript", "run.raw", "--json", "run.jsonl"}, standIn);
  EXPECT_EQ(run.exitCode, 122) << run.out;  // the arguments are no protocol lines
  EXPECT_EQ(readFile(file("run.raw")), lines(kArguments) + "EndOfTest\n");
  std::vector<std::string> command = {VKT_STAND_IN};
  command.insert(command.end(), standIn.begin(), standIn.end());
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl"))).front()["command"], Json(command));
}

// A control for the timeout test: a scan that found nothing at all would make its empty result
// meaningless.
TEST_F(VktRunPlatform, TheScanSeesARunningProcess) {
  EXPECT_NE(processesWithMarker(VKT_THIS_TEST_NAME), std::vector<std::string>{});
}

// The timeout ends the test and the helper it started; neither is left.
TEST_F(VktRunPlatform, TimeoutEndsTheTestAndItsHelper) {
  // The hash of dir() keeps runs in different folders from finding each other's processes; the
  // modulo limits it to six digits.
  const std::string marker = "vkt-marker-" + std::to_string(std::hash<std::string>{}(dir()) % 1000000) + "-timeout";
  const auto run = runStandIn({"--timeout", "1", "--json", "run.jsonl", "--junit", "run.xml"}, {"hang", marker});
  EXPECT_EQ(run.exitCode, 124) << run.out << run.err;
  EXPECT_NE(run.out.find(verdictLine("timed out")), std::string::npos) << run.out;
  EXPECT_NE(readFile(file("run.xml")).find("<error message=\""), std::string::npos);
  EXPECT_EQ(processesWithMarker(marker), std::vector<std::string>{});
}

}  // namespace
}  // namespace vkt::test
