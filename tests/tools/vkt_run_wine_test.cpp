#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include <unistd.h>

#include "memtest_expectations.h"
#include "process_scan.h"
#include "tool_runner.h"

namespace vkt::test {
namespace {

const Environment kWine = {{"WINEPREFIX", VKT_EXAMPLE_WINE_PREFIX},
                           {"WINEDEBUG", "-all"},
                           {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                           {"LC_ALL", "C.UTF-8"}};
const std::string kLauncher = VKT_WINE_LOADER;

// memtest.exe, built for Windows against the cross-built package, run through vkt-run under
// wine in its own folder beside vkt.dll, its catalog and its message file.
ProcessResult runUnderWine(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"--launcher", kLauncher};
  all.insert(all.end(), options.begin(), options.end());
  all.push_back("./memtest.exe");
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runTool(VKT_RUN, all, VKT_EXAMPLE_WINDOWS, kWine);
}

TEST(VktRunUnderWine, PassRunReadsCrLfLines) {
  DriverFolder scratch;
  const std::string json = scratch.path().string() + "/run.jsonl";
  const auto run = runUnderWine({"--json", json}, {"-dev=mem0", "-quick=true", "-percent=0", "-subtest=walking-ones"});
  EXPECT_EQ(withoutRunTime(run.out),
            lines({"vkt-run: " + kLauncher + " ./memtest.exe -dev=mem0 -quick=true -percent=0 -subtest=walking-ones"}) +
                kQuickWalkingOnesReport);
  EXPECT_EQ(run.exitCode, 0);

  std::istringstream records(readFile(json));
  std::size_t events = 0, crlf = 0;
  for (std::string line; std::getline(records, line);) {
    const auto record = nlohmann::json::parse(line);
    if (record["type"] != "event") continue;
    ++events;
    crlf += record["crlf"] == true ? 1 : 0;
  }
  EXPECT_EQ(events, 108u);
  EXPECT_EQ(crlf, events);  // the Windows C runtime writes text mode: every line ends in CR LF
}

TEST(VktRunUnderWine, FailingRunKeepsItsExitCode) {
  const auto run = runUnderWine({}, {"-dev=mem0", "-quick=true", "-percent=0", "-subtest=address", "-inject=true"});
  EXPECT_NE(run.out.find("error  \"mismatch at word 8192: wrote 0x00002000, read 0x00002010\" \"plain\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("verdict:         failed\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 1);
}

TEST(VktRunUnderWine, TranslatedLinesInGerman) {
  const auto run = runUnderWine({}, {"-debug=true", "-locale=de_DE", "-dev=mem0", "-quick=true", "-percent=0",
                                     "-subtest=random"});
  EXPECT_NE(run.out.find(": Subtests: Speichertest bestanden\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("protocol errors: none\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 0);
}

// A timeout ends the test's whole group under wine too: the test alone (ping.exe), and a
// test (cmd.exe) with the helper it started (ping.exe). Wine's own servers run in sessions
// of their own and are not touched.
TEST(VktRunUnderWine, TimeoutEndsTheTestAndWhatItStarted) {
  struct Case { const char* what; std::vector<std::string> command; };
  // A loopback address of this test process's own, so that the scan below finds no other run's
  // ping (the 64- and the 32-bit suites run at once, and other builds of the machine may too).
  const auto pid = static_cast<unsigned>(getpid());
  const std::string address = "127." + std::to_string((pid >> 16) & 0xFF) + "." + std::to_string((pid >> 8) & 0xFF) +
                              "." + std::to_string(pid & 0xFF);
  const Case kCases[] = {
      {"alone", {"ping.exe", "-n", "60", address}},
      {"with a helper", {"cmd.exe", "/c", "ping", "-n", "60", address}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DriverFolder scratch;
    const std::string json = scratch.path().string() + "/run.jsonl";
    std::vector<std::string> all = {"--launcher", kLauncher, "--timeout", "2", "--json", json};
    all.insert(all.end(), c.command.begin(), c.command.end());
    const auto run = runTool(VKT_RUN, all, VKT_EXAMPLE_WINDOWS, kWine);
    EXPECT_EQ(run.exitCode, 124) << run.out << run.err;
    EXPECT_NE(run.out.find("verdict:         timed out\n"), std::string::npos) << run.out;
    EXPECT_EQ(processesWithMarker("-n 60 " + address), std::vector<std::string>{});
    std::istringstream records(readFile(json));
    std::string line, last;
    while (std::getline(records, line)) last = line;
    const auto summary = nlohmann::json::parse(last);
    EXPECT_EQ(summary["endedBy"], "timeout");
    EXPECT_EQ(summary["vktRunExitCode"], 124);
  }
}

// The catalog comes from the program's own answer through the launcher, in CR LF lines.
TEST(VktRunUnderWine, ListsAndRunsAllTests) {
  const auto list = runTool(VKT_RUN, {"--launcher", kLauncher, "--list", "./memtest.exe"}, VKT_EXAMPLE_WINDOWS, kWine);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out.substr(0, list.out.find(' ')), "walking-ones");
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3);

  DriverFolder scratch;
  const std::string report = scratch.path().string() + "/suite.xml";
  const auto all = runTool(VKT_RUN, {"--launcher", kLauncher, "--all", "-j", "3", "--junit", report, "./memtest.exe",
                                     "-dev=mem0", "-quick=true", "-percent=0"},
                           VKT_EXAMPLE_WINDOWS, kWine);
  EXPECT_EQ(all.exitCode, 0) << all.out;
  EXPECT_NE(all.out.find("tests:           3: 3 passed\n"), std::string::npos) << all.out;
  // The class name leaves out the executable's extension.
  EXPECT_NE(readFile(report).find("<testcase classname=\"memtest\" name=\"address\""), std::string::npos);
}

}  // namespace
}  // namespace vkt::test
