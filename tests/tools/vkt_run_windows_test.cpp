#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "memtest_expectations.h"
#include "platform/windows_include.h"
#include "process_scan.h"
#include "scratch_folder.h"
#include "tool_runner.h"
#include "tools/platform/windows_error_text.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// What only vkt-run.exe does: the test's job ends with vkt-run.exe, however that ends.
TEST(VktRunWindows, KilledWhileATestRunsLeavesNoProcessOfIt) {
  // The process id keeps the scan from counting processes of another run of this test on the same
  // machine.
  const std::string marker = "vkt-marker-" + std::to_string(GetCurrentProcessId()) + "-killed";
  std::wstring commandLine;
  // The words are joined by plain spaces without quotes and widened char by char, so this relies
  // on paths that are ASCII and hold no space.
  for (const std::string& word : {std::string(VKT_RUN), std::string(VKT_STAND_IN), std::string("hang"), marker})
    commandLine += (commandLine.empty() ? L"" : L" ") + std::wstring(word.begin(), word.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into its command line, hence the mutable buffer of a std::wstring and
  // not a literal.
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  CloseHandle(info.hThread);
  // vkt-run.exe, the test and its helper, each named by the marker.
  std::vector<std::string> running;
  // Waits up to about 5 seconds (100 times 50 ms) for all three to appear; killing earlier could
  // miss a helper that had not started yet.
  for (int i = 0; i < 100 && running.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = processesWithMarker(marker);
  }
  EXPECT_EQ(running.size(), 3u);
  // TerminateProcess lets vkt-run.exe run no cleanup code, so the end of its children cannot
  // depend on any.
  TerminateProcess(info.hProcess, 9);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  std::vector<std::string> left = processesWithMarker(marker);
  // The children may take a moment to vanish after the parent: up to about 2 seconds are allowed.
  for (int i = 0; i < 40 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = processesWithMarker(marker);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// The example through vkt-run.exe: its summary, its JSON Lines (CR LF read as line ends) and
// its JUnit report.
TEST(VktRunWindows, TheExampleWithSummaryJsonAndJunit) {
  ScratchFolder scratch;
  const std::string dir = scratch.path().string();
  const auto run = runTool(VKT_RUN, {"--json", dir + "/run.jsonl", "--junit", dir + "/run.xml", "./memtest",
                                     "-dev=mem0", "-quick=true", "-percent=0", "-subtest=walking-ones"},
                           VKT_EXAMPLE_NATIVE);
  EXPECT_EQ(withoutRunTime(run.out),
            lines({"vkt-run: ./memtest -dev=mem0 -quick=true -percent=0 -subtest=walking-ones"}) +
                kQuickWalkingOnesReport);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
  const auto events = jsonLines(readFile(dir + "/run.jsonl"));
  ASSERT_EQ(events.size(), 110u);  // the start, 108 lines and the summary
  EXPECT_EQ(events[1]["raw"], "LogMessage 3 256 \"memtest walking-ones: 64 KiB on mem0 (quick)\" \"\" \"\"");
  EXPECT_EQ(events[1]["crlf"], true);
  EXPECT_EQ(events.back()["verdict"], "passed");
  EXPECT_EQ(events.back()["protocolErrorCount"], 0);
  // The testsuite's time stamp and host are the run's, as its JSON start record has them.
  const std::string jsonText = readFile(dir + "/run.jsonl");
  const auto start = nlohmann::json::parse(jsonText.substr(0, jsonText.find('\n')));
  static const std::regex kTime("time=\"[0-9.]+\"");
  const std::string junit = std::regex_replace(readFile(dir + "/run.xml"), kTime, "time=\"<t>\"");
  const std::string arguments = "-dev=mem0 -quick=true -percent=0 -subtest=walking-ones";
  EXPECT_NE(junit.find("<testsuites tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"<t>\">\n"
                       "  <testsuite name=\"memtest\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"<t>\""
                       " timestamp=\"" + start["startTime"].get<std::string>().substr(0, 19) + "\" hostname=\"" +
                       start["host"].get<std::string>() + "\">\n"
                       "    <properties>\n"
                       "      <property name=\"command\" value=\"./memtest " + arguments + "\"/>\n"
                       "      <property name=\"arguments\" value=\"" + arguments + "\"/>\n"
                       "      <property name=\"device\" value=\"mem0\"/>\n"
                       "      <property name=\"exitCode\" value=\"0\"/>\n"
                       "      <property name=\"vktRunVersion\" value=\"" VKT_PROJECT_VERSION "\"/>\n"
                       "    </properties>\n"
                       "    <testcase classname=\"memtest\" name=\"walking-ones\" time=\"<t>\">\n"),
            std::string::npos)
      << junit;
}


// A test inherits its three standard handles and nothing else vkt-run.exe holds: a report file
// the C runtime opened inheritable is out of its reach. The stand-in counts the handles it
// holds on a file of that name; a start that hands it every inheritable handle shows that it
// finds one (wine honours the list of handles to inherit).
TEST(VktRunWindows, TheTestInheritsNoReportFile) {
  ScratchFolder scratch;
  const std::string dir = scratch.path().string();
  {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE held = CreateFileW((scratch.path() / "held.txt").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring commandLine = std::filesystem::u8path(VKT_STAND_IN).wstring() + L" holds held.txt";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and none of ours: its EndOfTest goes nowhere
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info));
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD found = 0;
    GetExitCodeProcess(info.hProcess, &found);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(held);
    EXPECT_EQ(found, 1u) << "the stand-in does not see a handle it inherited";
  }
  for (const std::string report : {"run.jsonl", "run.xml"}) {
    SCOPED_TRACE(report);
    const auto run = runTool(VKT_RUN, {"--json", dir + "/run.jsonl", "--junit", dir + "/run.xml", VKT_STAND_IN,
                                       "holds", report},
                             dir);
    EXPECT_EQ(withoutRunTime(run.out), lines({"vkt-run: " + std::string(VKT_STAND_IN) + " holds " + report,
                                              "progress:        no UpdatePercentage line", "TestFailed:      none",
                                              "EndOfTest:       line 1", "exit code:       0", "run time:        <t>",
                                              "protocol errors: none", "verdict:         passed"}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

// A program that cannot be loaded never ran: the test built against vkt.dll without it beside
// it ends at start with the loader's status, and a program that is not there is not started.
// The same status after a line is a crash of a test that ran.
TEST(VktRunWindows, AProgramThatCannotBeLoadedCouldNotStart) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::vector<std::string> out;
    int exitCode;
    nlohmann::json startError;
  };
  DriverFolder folder;
  std::filesystem::remove(folder.path() / "vkt.dll");
  const std::string standIn = VKT_STAND_IN;
  const std::string missingFile = "./no-such-test.exe: " + vkt::tools::windowsErrorText(ERROR_FILE_NOT_FOUND);
  const int dllNotFound = static_cast<int>(0xC0000135u);
  const Case kCases[] = {
      {"vkt.dll missing",
       {"./probe.exe"},
       {"vkt-run: ./probe.exe", "not started:     a DLL it needs was not found (STATUS_DLL_NOT_FOUND)",
        "exit code:       none, ended by status 0xC0000135 (STATUS_DLL_NOT_FOUND)", "run time:        <t>",
        "verdict:         could not start"},
       125,
       "a DLL it needs was not found (STATUS_DLL_NOT_FOUND)"},
      {"program missing",
       {"./no-such-test.exe"},
       {"vkt-run: ./no-such-test.exe", "not started:     " + missingFile, "exit code:       none (not started)",
        "run time:        <t>", "verdict:         could not start"},
       125,
       missingFile},
      {"the loader's status after a line",
       {standIn, "exit", std::to_string(dllNotFound)},
       {"vkt-run: " + standIn + " exit " + std::to_string(dllNotFound), "progress:        no UpdatePercentage line",
        "TestFailed:      none", "EndOfTest:       line 1",
        "exit code:       none, ended by status 0xC0000135 (STATUS_DLL_NOT_FOUND)", "run time:        <t>",
        "protocol errors: none", "verdict:         crashed"},
       dllNotFound,
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string json = folder.path().string() + "/run.jsonl";
    std::vector<std::string> arguments = {"--json", json};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    const auto run = runTool(VKT_RUN, arguments, folder.path().string());
    EXPECT_EQ(withoutRunTime(run.out), lines(c.out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, c.exitCode);
    const auto summary = jsonLines(readFile(json)).back();
    EXPECT_EQ(summary["startError"], c.startError);
    EXPECT_EQ(summary["vktRunExitCode"], c.exitCode);
  }
}

}  // namespace
}  // namespace vkt::test
