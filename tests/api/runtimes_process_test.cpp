// Tests in C and in C++ with a C++ runtime of their own beside the library's: each behaves as
// it did when the library used the shared one, whole output and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_folder.h"
#include "platform_traits.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

// The optional uint -passes has the default 3, so a run that leaves it out still reads a value:
// the "default" case expects status 1 and value 3, the "given" one status 0 and value 7.
const char* const kCatalog =
    "<DIAGNOSTIC Name=\"runtimes\" Version=\"1,2,3,4\" FileName=\"probe\">\n"
    "  <TEST Name=\"s\" FileName=\"probe\" Description=\"Reads its passes\">\n"
    "    <ARGUMENT Name=\"-passes\" Type=\"uint\" Value=\"3\" Required=\"false\" Description=\"Passes\"/>\n"
    "  </TEST>\n"
    "</DIAGNOSTIC>\n";

struct Case {
  const char* name;
  std::vector<std::string> arguments;  // after the four test parameters
  std::string out;
  int exitCode;
};

// Each call gets a folder of its own with the catalog in it, so no run sees what another one left
// behind.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const DriverFolder folder(program);
  folder.writeFile("probe.catalog.xml", kCatalog);
  std::vector<std::string> all = kTestParameters;
  all.insert(all.end(), arguments.begin(), arguments.end());
  return folder.run(all);
}

// Each case's whole standard output and exit code, and nothing on standard error.
template <std::size_t count>
void expectCases(const std::string& program, const Case (&cases)[count]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = runProgram(program, c.arguments);
    EXPECT_EQ(run.out, platformLines(c.out));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, observedExitStatus(c.exitCode));
  }
}

// This is all that -version=true may print. Both programs write their first own line after
// VKT_HandleCommandLineOptions, so the absence of that line, with exit code 0 in place of 3, shows
// that the run ended inside that call.
const char* const kVersion = "Version: 1, 2\n   (vkt: 3)\n   (ms : 4)\n";

TEST(Runtimes, AProgramInC) {
  // The order of the lines is part of the check: printf text waits in stdio's buffer when standard
  // output is not a terminal, and comes before the library's lines only if the library writes it
  // out first.
  const auto body = [](const char* passes) {
    return std::string("own line before\n"
                       "LogMessage 3 256 \"after the own line\" \"\" \"\"\n"
                       "passes: ") + passes + "\n"
           "UpdatePercentage 50\n"
           "LogMessage 7 256 \"pattern mismatch\" \"\" \"0x1000\"\n"
           "LogMessage 3 0 \"\" \"\" \"\"\n"
           "own line after\n"
           "EndOfTest\n";
  };
  // The 3 is VKT_EndTest's argument; the program's own "return 1" would show here if that call
  // came back.
  const Case cases[] = {
      {"given", {"-passes=7"}, body("status 0, value 7"), 3},
      {"default", {}, body("status 1, value 3"), 3},
      {"informational", {"-version=true"}, kVersion, 0},
  };
  expectCases("vkt_c_program", cases);
}

TEST(Runtimes, AProgramInCxxWithItsOwnExceptionsStreamsAndThreads) {
  // The program hands the turn from thread to thread, so these lines have one fixed order and can
  // be compared as text.
  std::string threads;
  for (const std::string i : {"0", "1", "2"}) {
    threads += "LogMessage 3 256 \"thread " + i + "\" \"\" \"\"\n"
               "caught in thread " + i + "\n"
               "caught thrown three frames down (in thread " + i + ")\n";
  }
  const Case cases[] = {
      {"given", {"-passes=7"},
       "own line before\n"
       "LogMessage 3 256 \"after the own line\" \"\" \"\"\n"
       "caught before the catalog\n"
       "caught thrown three frames down (before the catalog)\n"
       "passes: status 0, value 7\n"
       "caught after the catalog\n"
       "caught thrown three frames down (after the catalog)\n"
       "caught std::invalid_argument from std::stoi\n" +
           threads +
           "caught thrown on a thread, caught on the main one\n"
           "UpdatePercentage 100\n"
           "LogMessage 3 0 \"\" \"\" \"\"\n"
           "own line after\n"
           "EndOfTest\n",
       3},
      {"informational", {"-version=true"}, kVersion, 0},
  };
  expectCases("vkt_cxx_program", cases);
}

TEST(Runtimes, LoadedAndClosedAtRunTimeByACxxProgram) {
  if (kPlatform.windowsLayer) GTEST_SKIP() << "dlopen and dlclose are POSIX's";
  const ProcessResult run = runProgram("vkt_run_time_loading", {});
  // Round 2 logs without a second VKT_HandleCommandLineOptions, which works because the library
  // stays loaded after dlclose. There is no EndOfTest line, as the program returns from main
  // without calling VKT_EndTest.
  EXPECT_EQ(run.out,
            "caught before loading\n"
            "LogMessage 3 256 \"loaded 1\" \"\" \"\"\n"
            "caught while loaded 1\n"
            "closed: 0\n"
            "caught after closing 1\n"
            "LogMessage 3 256 \"loaded 2\" \"\" \"\"\n"
            "caught while loaded 2\n"
            "closed: 0\n"
            "caught after closing 2\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace vkt::test
