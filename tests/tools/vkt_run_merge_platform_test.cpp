#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform_traits.h"
#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

// One test, the stand-in's crash and its exit code 4099, run here and recorded on the other
// platform (by vkt-run under Linux, by vkt-run.exe under wine, the hosts renamed linux-node and
// win-node): every run keeps its verdict, and the other platform's codes read as --replay reads
// them: on POSIX status 0xC0000005 is 5 and exit code 4099 is 3; on Windows signal 11 is 139.
TEST_F(VktRunTest, AMergeOfRunsOfBothPlatforms) {
  const bool here = kPlatform.windowsLayer;  // true: the Windows runs are this build's
  const std::string thisHost = here ? "win-node" : "linux-node";
  const std::string recorded = here ? "linux-" : "windows-";
  const std::string live = here ? "windows-" : "linux-";
  for (const char* action : {"crash", "exit"}) {
    std::vector<std::string> arguments = {"--json", live + action + ".jsonl", VKT_STAND_IN, action};
    if (std::string(action) == "exit") arguments.push_back("4099");
    runTool(VKT_RUN, arguments, dir());
    folder_.writeFile(live + action + ".jsonl", withHost(readFile(file((live + action + ".jsonl").c_str())), thisHost));
    std::filesystem::copy_file(std::filesystem::u8path(VKT_TOOLS_FIXTURES "/merge/" + recorded + action + ".jsonl"),
                               file((recorded + action + ".jsonl").c_str()));
  }
  const std::vector<std::string> reports = {"linux-crash.jsonl", "linux-exit.jsonl", "windows-crash.jsonl",
                                            "windows-exit.jsonl"};
  std::vector<std::string> arguments = {"--merge"};
  arguments.insert(arguments.end(), reports.begin(), reports.end());
  arguments.insert(arguments.end(), {"--json", "m.jsonl", "--junit", "m.xml", "--tap", "m.tap"});
  const auto merged = runTool(VKT_RUN, arguments, dir());
  EXPECT_EQ(merged.exitCode, 139) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(withoutTimes(merged.out),
            lines({
                "vkt-run --merge: 4 reports",
                "  linux-crash.jsonl: 1 run",
                "  linux-exit.jsonl: 1 run",
                "  windows-crash.jsonl: 1 run",
                "  windows-exit.jsonl: 1 run",
                "vkt_stand_in@linux-node:",
                here ? "  vkt_stand_in@linux-node: crashed: signal 11  <t>"
                     : "  vkt_stand_in@linux-node: crashed: SIGSEGV  <t>",
                "  vkt_stand_in@linux-node#2: failed (exit code 3)  <t>",
                "vkt_stand_in@win-node:",
                here ? "  vkt_stand_in@win-node: crashed: STATUS_ACCESS_VIOLATION  <t>"
                     : "  vkt_stand_in@win-node: crashed: status 0xC0000005  <t>",
                "  vkt_stand_in@win-node#2: failed (exit code 4099)  <t>",
                "tests:           4: 2 failed, 2 crashed",
                "run time:        <t>",
                "verdict:         crashed",
            }));
  EXPECT_EQ(readFile(file("m.tap")),
            lines({
                "TAP version 13",
                "1..4",
                "not ok 1 - vkt_stand_in@linux-node",
                "  ---",
                "  verdict: \"crashed\"",
                "  exitCode: ~",
                "  vktRunExitCode: 139",
                here ? "  firstError: \"crashed: signal 11\"" : "  firstError: \"crashed: SIGSEGV\"",
                "  ...",
                "not ok 2 - vkt_stand_in@linux-node\\#2",
                "  ---",
                "  verdict: \"failed\"",
                "  exitCode: 3",
                "  vktRunExitCode: 3",
                "  firstError: \"exit code 3\"",
                "  ...",
                "not ok 3 - vkt_stand_in@win-node",
                "  ---",
                "  verdict: \"crashed\"",
                "  exitCode: ~",
                here ? "  vktRunExitCode: -1073741819" : "  vktRunExitCode: 5",
                here ? "  firstError: \"crashed: STATUS_ACCESS_VIOLATION\"" : "  firstError: \"crashed: status 0xC0000005\"",
                "  ...",
                "not ok 4 - vkt_stand_in@win-node\\#2",
                "  ---",
                "  verdict: \"failed\"",
                "  exitCode: 4099",
                here ? "  vktRunExitCode: 4099" : "  vktRunExitCode: 3",
                "  firstError: \"exit code 4099\"",
                "  ...",
            }));
  EXPECT_NE(readFile(file("m.xml")).find("hostname=\"win-node\""), std::string::npos);

  // A report on standard output, the summary then on standard error; written through a
  // temporary file like the others.
  const auto toOutput = runTool(VKT_RUN, {"--merge", reports[0], reports[1], reports[2], reports[3], "--tap", "-"}, dir());
  EXPECT_EQ(toOutput.exitCode, 139);
  EXPECT_EQ(toOutput.out, readFile(file("m.tap")));
  EXPECT_EQ(toOutput.err, merged.out);

  // A JUnit report is no report to merge: refused with its file and line, and nothing written.
  const auto refused = runTool(VKT_RUN, {"--merge", reports[0], "m.xml", "--json", "again.jsonl"}, dir());
  EXPECT_EQ(refused.exitCode, 120);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vkt-run: m.xml:1: not a vkt-run report (not a JSON Lines record)\n");
  EXPECT_FALSE(std::filesystem::exists(file("again.jsonl")));
}

}  // namespace
}  // namespace vkt::test
