#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

#include "memtest_expectations.h"
#include "process_scan.h"
#include "scratch_folder.h"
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
  // A loopback address of this run's own, so that the scan below finds no other run's ping (the
  // 64- and the 32-bit suites run at once, and other builds of the machine may too). Drawn at
  // random, not from the process id: ids come round again within one run of every suite.
  const unsigned drawn = std::random_device()() & 0xFFFFFF;
  const std::string address = "127." + std::to_string((drawn >> 16) & 0xFF) + "." + std::to_string((drawn >> 8) & 0xFF) +
                              "." + std::to_string(1 + (drawn & 0xFF) % 254);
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

// A program wine cannot load never ran: memtest.exe without its vkt.dll, and a program that is
// not there, end with wine's exit status 53 before any line. The reason names what wine said:
// nothing for the DLL unless WINEDEBUG lets its loader's errors through (the thread number
// that starts each of them is replaced here), always for a program it cannot open.
TEST(VktRunUnderWine, AProgramWineCannotLoadCouldNotStart) {
  ScratchFolder folder;
  std::filesystem::copy_file(std::filesystem::path(VKT_EXAMPLE_WINDOWS) / "memtest.exe", folder.path() / "memtest.exe");
  // The folder as wine's loader quotes a path: on drive Z:, each backslash doubled.
  const std::string windowsFolder = "Z:" + std::regex_replace(folder.path().string(), std::regex("/"), "\\\\");
  const std::string memtest = "L\"" + windowsFolder + "\\\\memtest.exe\"";
  const std::string notLoaded = "wine could not load the program or a DLL it needs (wine's exit status 53)";
  struct Case {
    const char* what;
    std::string program;
    std::string debug;  // WINEDEBUG
    std::string reason;
    std::string err;
  };
  const Case kCases[] = {
      {"vkt.dll missing", "./memtest.exe", "-all", notLoaded, ""},
      {"vkt.dll missing, the loader's errors shown", "./memtest.exe", "-all,err+module",
       notLoaded + ": <n>:err:module:import_dll Library vkt.dll (which is needed by " + memtest + ") not found",
       lines({"<n>:err:module:import_dll Library vkt.dll (which is needed by " + memtest + ") not found",
              "<n>:err:module:LdrInitializeThunk Importing dlls for " + memtest + " failed, status c0000135"})},
      {"program missing", "./no-such-test.exe", "-all",
       notLoaded + ": wine: failed to open \"./no-such-test.exe\": c0000135",
       lines({"wine: failed to open \"./no-such-test.exe\": c0000135"})},
  };
  static const std::regex kThread("[0-9a-f]{4}:err:");
  const auto withoutThreads = [](const std::string& text) { return std::regex_replace(text, kThread, "<n>:err:"); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Environment wine = kWine;
    for (auto& [name, value] : wine)
      if (name == "WINEDEBUG") value = c.debug;
    const std::string json = folder.file("run.jsonl"), junit = folder.file("run.xml");
    const auto run = runTool(VKT_RUN, {"--launcher", kLauncher, "--json", json, "--junit", junit, c.program},
                             folder.path().string(), wine);
    EXPECT_EQ(withoutRunTime(withoutThreads(run.out)),
              lines({"vkt-run: " + kLauncher + " " + c.program, "not started:     " + c.reason, "exit code:       53",
                     "run time:        <t>", "verdict:         could not start"}));
    EXPECT_EQ(withoutThreads(run.err), c.err);
    EXPECT_EQ(run.exitCode, 125);
    std::istringstream records(readFile(json));
    std::string line, last;
    while (std::getline(records, line)) last = line;
    const auto summary = nlohmann::json::parse(last);
    EXPECT_EQ(withoutThreads(summary["startError"].get<std::string>()), c.reason);
    EXPECT_EQ(summary["vktRunExitCode"], 125);
    const std::string message = std::regex_replace("could not start: " + c.reason, std::regex("\""), "&quot;");
    const std::string report = withoutThreads(readFile(junit));
    EXPECT_NE(report.find("<error message=\"" + message + "\" type=\"could not start\">"), std::string::npos) << report;
  }
}

// Wine's 53 is its own end when the launcher's file name says wine (wine64-stable, as a
// distribution may name it); under a launcher that is no wine, 53 is the test's own exit code.
TEST(VktRunUnderWine, WineIsKnownByItsLaunchersName) {
  ScratchFolder folder;
  // A link would not do: wine finds the rest of itself from its own path.
  const std::string renamedWine = folder.write("wine64-stable", "#!/bin/sh\nexec " + kLauncher + " \"$@\"\n");
  std::filesystem::permissions(renamedWine, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  folder.write("exit53.sh", "exit 53\n");
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::vector<std::string> out;
    std::string err;
    int exitCode;
  };
  const Case kCases[] = {
      {"a wine of another name",
       {"--launcher", renamedWine, "./no-such-test.exe"},
       {"vkt-run: " + renamedWine + " ./no-such-test.exe",
        "not started:     wine could not load the program or a DLL it needs (wine's exit status 53): wine: failed "
        "to open \"./no-such-test.exe\": c0000135",
        "exit code:       53", "run time:        <t>", "verdict:         could not start"},
       lines({"wine: failed to open \"./no-such-test.exe\": c0000135"}),
       125},
      {"no wine",
       {"--launcher", "/bin/sh", "./exit53.sh"},
       {"vkt-run: /bin/sh ./exit53.sh", "progress:        no UpdatePercentage line", "TestFailed:      none",
        "EndOfTest:       not received", "exit code:       53", "run time:        <t>", "protocol errors: 1",
        "  no EndOfTest line", "verdict:         failed"},
       "",
       53},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto run = runTool(VKT_RUN, c.command, folder.path().string(), kWine);
    EXPECT_EQ(withoutRunTime(run.out), lines(c.out));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

}  // namespace
}  // namespace vkt::test
