#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "process_scan.h"
#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

std::string lastLine(const std::string& text) {
  std::istringstream stream(text);
  std::string line, last;
  while (std::getline(stream, line))
    if (!line.empty()) last = line;
  return last;
}

// Every way vkt-run ends a test, for a test alone and for one that started a helper which
// ignores SIGTERM: no process of either is left, the reports are written and say how the run
// ended, and the exit code is the documented one.
TEST(VktRunEnding, EndsTheWholeProcessGroupAndWritesTheReports) {
  struct Ending { const char* what; std::vector<std::string> options; const char* signal; int exitCode;
                  const char* verdict; const char* endedBy; const char* interruptedBy; };
  const Ending kEndings[] = {
      {"timeout", {"--timeout", "0.5"}, nullptr, 124, "timed out", "timeout", nullptr},
      {"stall", {"--stall", "0.5"}, nullptr, 124, "stalled", "stall", nullptr},
      {"SIGTERM to vkt-run", {}, "TERM", 143, "interrupted", nullptr, "SIGTERM"},
      {"SIGINT to vkt-run", {}, "INT", 130, "interrupted", nullptr, "SIGINT"},
  };
  for (const Ending& ending : kEndings) {
    for (const bool helper : {false, true}) {
      const std::string marker = "vkt-marker-" + std::to_string(getpid()) + "-" + ending.what[1] +
                                 std::to_string(ending.exitCode) + (helper ? "-helper" : "-alone");
      SCOPED_TRACE(std::string(ending.what) + (helper ? ", with a helper that ignores SIGTERM" : ", alone"));
      DriverFolder folder;
      const std::string dir = folder.path().string();
      // The test loops in a shell named by the marker; its helper ignores SIGTERM and loops too.
      const std::string test = std::string(helper ? "/bin/sh -c 'trap \"\" TERM; while :; do sleep 0.05; done' " +
                                                        marker + "-h &"
                                                  : "") +
                               " echo 'UpdatePercentage 1'; : > started; while :; do sleep 0.05; done";
      std::string command = std::string("exec ") + VKT_RUN + " --json run.jsonl --junit run.xml --transcript run.raw";
      for (const auto& option : ending.options) command += " " + option;
      command += " /bin/sh -c \"$0\" " + marker;
      if (ending.signal) {
        // The shell plays a CI job that cancels vkt-run once the test has written its line.
        command = "(" + command + ") & pid=$!; until [ -e started ]; do sleep 0.01; done; kill -" + ending.signal +
                  " $pid; wait $pid";
      }
      const auto run = runTool("/bin/sh", {"-c", command, test}, dir);
      EXPECT_EQ(run.exitCode, ending.exitCode) << run.out << run.err;
      EXPECT_NE(run.out.find(std::string("verdict:         ") + ending.verdict + "\n"), std::string::npos) << run.out;
      EXPECT_EQ(processesWithMarker(marker), std::vector<std::string>{});

      const Json summary = Json::parse(lastLine(readFile(dir + "/run.jsonl")));
      EXPECT_EQ(summary["type"], "summary");
      EXPECT_EQ(summary["verdict"], ending.verdict);
      EXPECT_EQ(summary["endedBy"], ending.endedBy ? Json(ending.endedBy) : Json());
      EXPECT_EQ(summary["interruptedBy"], ending.interruptedBy ? Json(ending.interruptedBy) : Json());
      EXPECT_EQ(summary["vktRunExitCode"], ending.exitCode);
      EXPECT_NE(readFile(dir + "/run.xml").find("<error message=\""), std::string::npos);
      EXPECT_EQ(readFile(dir + "/run.raw"), "UpdatePercentage 1\n");
      const Json end = Json::parse(readFile(dir + "/run.raw.end"));
      EXPECT_EQ(end["interruptedBy"], ending.interruptedBy ? ending.exitCode - 128 : 0);
      EXPECT_EQ(end["endedBy"], ending.endedBy ? ending.endedBy : "");
    }
  }
}

// A test that sends vkt-run SIGTERM and ends at once, before vkt-run could end it: the run was
// still interrupted, however the two come in.
TEST(VktRunEnding, SignalThatComesAsTheTestEndsStillInterruptsTheRun) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  const auto run = runTool(VKT_RUN, {"--json", "run.jsonl", "/bin/sh", "-c", "kill -TERM $PPID; exit 0"}, dir);
  EXPECT_EQ(run.exitCode, 143) << run.out << run.err;
  EXPECT_NE(run.out.find("interrupted:     SIGTERM to vkt-run: the test's process group was ended\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("verdict:         interrupted\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");

  const Json summary = Json::parse(lastLine(readFile(dir + "/run.jsonl")));
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["verdict"], "interrupted");
  EXPECT_EQ(summary["endedBy"], Json());
  EXPECT_EQ(summary["interruptedBy"], "SIGTERM");
  EXPECT_EQ(summary["vktRunExitCode"], 143);
}

// A helper left running after the test itself ended normally is ended too.
TEST(VktRunEnding, EndsWhatTheTestLeftInItsGroup) {
  const std::string marker = "vkt-marker-" + std::to_string(getpid()) + "-left";
  DriverFolder folder;
  const auto run = runTool(VKT_RUN, {"/bin/sh", "-c", "/bin/sh -c 'while :; do sleep 0.05; done' " + marker +
                                                          " & echo EndOfTest"},
                           folder.path().string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("left running:    processes of the test's group outlived it and were ended\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(processesWithMarker(marker), std::vector<std::string>{});
}

}  // namespace
}  // namespace vkt::test
