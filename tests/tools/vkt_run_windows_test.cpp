#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/windows_include.h"
#include "process_scan.h"
#include "tool_runner.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// What only vkt-run.exe does: the test's job ends with vkt-run.exe, however that ends.
TEST(VktRunWindows, KilledWhileATestRunsLeavesNoProcessOfIt) {
  const std::string marker = "vkt-marker-" + std::to_string(GetCurrentProcessId()) + "-killed";
  std::wstring commandLine;
  for (const std::string& word : {std::string(VKT_RUN), std::string(VKT_STAND_IN), std::string("hang"), marker})
    commandLine += (commandLine.empty() ? L"" : L" ") + std::wstring(word.begin(), word.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  CloseHandle(info.hThread);
  // vkt-run.exe, the test and its helper, each named by the marker.
  std::vector<std::string> running;
  for (int i = 0; i < 100 && running.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = processesWithMarker(marker);
  }
  EXPECT_EQ(running.size(), 3u);
  TerminateProcess(info.hProcess, 9);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  std::vector<std::string> left = processesWithMarker(marker);
  for (int i = 0; i < 40 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = processesWithMarker(marker);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// The library's own lines, from the test driver: the summary, the JSON Lines and the JUnit
// report of a pass and of a failure, as on POSIX.
TEST(VktRunWindows, SummaryJsonAndJunitOfTheDriver) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  folder.writeFile("calls.txt", lines({"percent\t50", "string\tcopying a.txt", "error\tdisk full\t0x20", "end\t1"}));
  const auto run = runTool(VKT_RUN, {"--json", "run.jsonl", "--junit", "run.xml", folder.programPath(), "-dev=d",
                                     "-quick=true", "-percent=10", "-subtest=s"},
                           dir, {{"VKT_DRIVER_CALLS", dir + "\\calls.txt"}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: " + folder.programPath() + " -dev=d -quick=true -percent=10 -subtest=s",
                                         "  line 2: string \"copying a.txt\"",
                                         "  line 3: error  \"disk full\" \"0x20\"",
                                         "progress:        1 update(s), last 50%",
                                         "TestFailed:      none",
                                         "EndOfTest:       line 4",
                                         "exit code:       1",
                                         "run time:        <t>",
                                         "protocol errors: none",
                                         "verdict:         failed",
                                     }));
  EXPECT_EQ(run.err, "");
  std::vector<Json> events;
  std::istringstream stream(readFile(dir + "/run.jsonl"));
  for (std::string line; std::getline(stream, line);) events.push_back(Json::parse(line));
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[1]["raw"], "UpdatePercentage 50");
  EXPECT_EQ(events[1]["crlf"], true);
  EXPECT_EQ(events[5]["verdict"], "failed");
  EXPECT_EQ(events[5]["vktRunExitCode"], 1);
  static const std::regex kTime("time=\"[0-9.]+\"");
  const std::string junit = std::regex_replace(readFile(dir + "/run.xml"), kTime, "time=\"<t>\"");
  EXPECT_NE(junit.find("<testcase classname=\"probe\" name=\"s\" time=\"<t>\">\n"
                       "      <failure message=\"disk full\" type=\"failed\">verdict: failed\n"
                       "exit code: 1\n"),
            std::string::npos)
      << junit;
}

}  // namespace
}  // namespace vkt::test
