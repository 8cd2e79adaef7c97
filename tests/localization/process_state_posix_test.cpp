// The translated output state lives as long as the process: second start-ups, start-ups at
// once, threads and exit handlers still logging while the test ends. Each row runs the
// driver as a real process; under the sanitizer builds any report fails it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "test_parameters.h"
#include "time_stamped_text.h"

namespace vkt::test {
namespace {

// "held" has no "%s" in its only message: a line of it writes a warning on standard error
// half-way through, after its message was looked up and before its text is read.
const char16_t* const kMessages =
    u"[en_US]\r\n"
    u"10=Missing %s\r\n"
    u"256=Copying %s\r\n"
    u"[de_DE]\r\n"
    u"256=Pr\u00fcfe %s\r\n"
    u"[held]\r\n"
    u"256=No placeholder\r\n";

// The parameter a.txt given to hold-string shows up nowhere in this line, because the message has
// no placeholder to take it.
const std::string kHeldLine = "LogMessage Subtests No placeholder \"\" \"\"\n";
// One ignored parameter gives two texts on standard error: a time-stamped one that ends at "in
// msg", and one without a stamp that adds the message in brackets. Both must be there, in this
// order.
const std::string kHeldWarning =
    "Error: <TS>: LocalizationFile::_includeParam: Ignoring non-empty param, because no %s was found in msg \n\n"
    "LocalizationFile::_includeParam: Ignoring non-empty param, because no %s was found in msg [No placeholder]\n";

// Puts the test parameters ahead of the case's own options. The list is taken by value, so the row
// it came from stays as it was.
std::vector<std::string> withParameters(std::vector<std::string> options) {
  options.insert(options.begin(), kTestParameters.begin(), kTestParameters.end());
  return options;
}

// One driver process: how it starts, the calls it makes in order, and what it must leave behind. A
// call is one string, its name and arguments separated by tabs.
struct Case {
  const char* name;
  std::vector<std::string> options;  // after the test parameters; none: no start-up by the driver
  std::vector<std::string> calls;
  // Holds more than one entry only where the order of events leaves the outcome open. Each entry
  // is the whole output, not a part of it.
  std::vector<std::string> outs;     // standard output is one of these
  std::string err;                   // "<TS>" stands for a trace time stamp
  // As the parent process sees it. POSIX hands on only the low eight bits of an exit code, so rows
  // that expect 4099 go through observedExitStatus().
  int exitCode;
};

class ProcessStateTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.writeFile("probe.msg", messageFileBytes(kMessages)); }

  // A row without options gets no test parameters either: the environment variable keeps the
  // driver from starting up, so the first start-up is the one among the row's calls.
  ProcessResult run(const Case& c) const {
    if (c.options.empty()) return folder_.run({}, c.calls, {{"VKT_DRIVER_NO_STARTUP", "1"}});
    return folder_.run(withParameters(c.options), c.calls);
  }

  // Part of the expected warnings, which name the message file by its full path; that path is
  // known only once the folder exists.
  std::string messageFilePath() const { return folder_.programPath() + ".msg"; }

  DriverFolder folder_;
};

TEST_F(ProcessStateTest, StateOutlivesEveryUseOfIt) {
  const std::string ignoredGerman = "Info: <TS>: Warning: translated output is already on with locale en_US and "
                                    "message file <" + messageFilePath() +
                                    ">; this start-up's locale de_DE and message file <" + messageFilePath() +
                                    "> are ignored\n\n";
  // No message file is written for this program. Its row still expects "Copying b", which can only
  // come from the file of the first start-up.
  const std::string otherProgram = (folder_.path() / "other").string();
  // Each row is a process of its own, so no translated state carries over from one to the next.
  // The debug-mode row shows both forms of a line: "a" is logged before debug mode and comes out
  // as numbers (3 256), "b" after it and comes out translated. In the row with the missing -quick,
  // 4097 and 0x1001 are the same code, and the exit code is 1 although the call was end 0.
  const Case kCases[] = {
      {"a second start-up while a line waits half-way",
       {"-debug=true", "-locale=held"},
       {"hold-string\ta.txt", "startup\t" + kTestParametersCall + "\t-debug=true\t-locale=held", "release", "end\t0"},
       {kHeldLine + "EndOfTest\n"},
       kHeldWarning,
       0},
      // Whether a line finished after EndOfTest still goes out is the writer's business; what
      // counts here is that it is whole and read from memory that is still the file's.
      {"a line waiting half-way at the end, finished after the library's teardown",
       {"-debug=true", "-locale=held"},
       {"hold-string\ta.txt", "late\trelease", "end\t0"},
       {"EndOfTest\n", "EndOfTest\n" + kHeldLine},
       kHeldWarning,
       0},
      {"an exit handler that logs after the library's teardown",
       {"-debug=true"},
       {"string\tb", "late\tstring\ta.txt", "return\t3"},
       {"LogMessage Subtests Copying b \"\" \"\"\nLogMessage Subtests Copying a.txt \"\" \"\"\n"},
       "",
       3},
      {"a second start-up with another locale, then an exit handler that logs",
       {"-debug=true"},
       {"startup\t" + kTestParametersCall + "\t-debug=true\t-locale=de_DE", "string\tb", "late\tstring\ta.txt",
        "return\t3"},
       {"LogMessage Subtests Copying b \"\" \"\"\nLogMessage Subtests Copying a.txt \"\" \"\"\n"},
       ignoredGerman,
       3},
      {"a second start-up for another program's message file",
       {"-debug=true"},
       {"startup-as\t" + otherProgram + "\t" + kTestParametersCall + "\t-debug=true", "string\tb", "end\t0"},
       {"LogMessage Subtests Copying b \"\" \"\"\nEndOfTest\n"},
       "Info: <TS>: Warning: translated output is already on with locale en_US and message file <" +
           messageFilePath() + ">; this start-up's locale en_US and message file <" + otherProgram +
           ".msg> are ignored\n\n",
       0},
      {"a second start-up with the same locale changes nothing",
       {"-debug=true"},
       {"startup\t" + kTestParametersCall + "\t-debug=true\t-locale=en_US", "string\tb", "end\t0"},
       {"LogMessage Subtests Copying b \"\" \"\"\nEndOfTest\n"},
       "",
       0},
      {"a second start-up without -debug keeps translated output",
       {"-debug=true"},
       {"startup\t" + kTestParametersCall, "string\tb", "end\t0"},
       {"LogMessage Subtests Copying b \"\" \"\"\nEndOfTest\n"},
       "",
       0},
      {"the first start-up that asks for debug mode switches it on",
       {"-debug=false"},
       {"string\ta", "startup\t" + kTestParametersCall + "\t-debug=true", "string\tb", "end\t0"},
       {"LogMessage 3 256 \"a\" \"\" \"\"\nLogMessage Subtests Copying b \"\" \"\"\nEndOfTest\n"},
       "",
       0},
      {"a second start-up checks its own test parameters",
       {"-debug=true"},
       {"startup\t-dev=d\t-debug=true\t-locale=de_DE", "string\tb", "end\t0"},
       {"TestFailed 4097 \"Required parameter not found: -quick\"\n"
        "LogMessage ServiceErrors Missing -quick \"\" \"0x1001\"\nEndOfTest\n"},
       ignoredGerman,
       1},
      {"two threads starting up at once",
       {},
       {"startup-threads\t2\t" + kTestParametersCall + "\t-debug=true", "string\tb", "end\t0"},
       {"LogMessage Subtests Copying b \"\" \"\"\nEndOfTest\n"},
       "",
       0},
      {"eight threads starting up at once, each with a wrong option",
       {},
       {"startup-threads\t8\t-help"},
       {""},
       "Unexpected exception in parseDirectExeParameters(): -help value is not boolean: -help\n",
       observedExitStatus(4099)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The local variable hides the member function of the same name, already within its own
    // initializer, hence this->.
    const auto run = this->run(c);
    bool expectedOut = false;
    for (const std::string& out : c.outs) expectedOut = expectedOut || run.out == out;
    EXPECT_TRUE(expectedOut) << run.out;
    EXPECT_TRUE(matchesWithTimeStamps(run.err, c.err)) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// Threads that never stop logging while the main thread starts up again or ends the test:
// every line whole and in the first start-up's language.
TEST_F(ProcessStateTest, ThreadsLoggingThroughStartUpAndTheEnd) {
  // Like Case, but the output cannot be compared as a whole: how many lines the threads get out,
  // and where they fall between the main thread's, differs from run to run.
  struct Flowing {
    const char* name;
    std::vector<std::string> calls;
    std::string lastOwnLine;  // the main thread's last line; empty: EndOfTest
    std::string err;
    int exitCode;
  };
  const std::string ignoredGerman = "Info: <TS>: Warning: translated output is already on with locale en_US and "
                                    "message file <" + messageFilePath() +
                                    ">; this start-up's locale de_DE and message file <" + messageFilePath() +
                                    "> are ignored\n\n";
  const Flowing kCases[] = {
      {"a second start-up while threads log",
       {"background\t2\tt", "startup\t" + kTestParametersCall + "\t-debug=true", "end\t0"},
       "",
       "",
       0},
      {"a second start-up with another locale while threads log, then an exit handler that logs",
       {"background\t2\tt", "startup\t" + kTestParametersCall + "\t-debug=true\t-locale=de_DE",
        "late\tstring\ta.txt", "return\t3"},
       "LogMessage Subtests Copying a.txt \"\" \"\"",
       ignoredGerman,
       3},
      {"the test ends while threads log", {"background\t4\tt", "end\t7"}, "", "", 7},
  };
  // Matches only the background threads' texts, a "t" followed by digits, so the main thread's
  // a.txt line is not mistaken for one of theirs.
  const std::regex threadLine(R"(LogMessage Subtests Copying t[0-9]+ "" "")");
  for (const Flowing& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto run = folder_.run(withParameters({"-debug=true"}), c.calls);
    const std::string lastOwnLine = c.lastOwnLine.empty() ? "EndOfTest" : c.lastOwnLine;
    int ownLines = 0, otherLines = 0;
    std::size_t start = 0;
    // After the loop, start is the position behind the last newline. For "EndOfTest\nLogM" that is
    // 10 while the size is 14, so the check below reports the cut-off "LogM".
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.out.substr(start, end - start);
      // otherLines goes up only for a line that fits neither form, because && stops at a match.
      // All such lines are counted, but only the first five are printed.
      if (line == lastOwnLine) ++ownLines;
      else if (!std::regex_match(line, threadLine) && otherLines++ < 5) ADD_FAILURE() << "line: " << line;
    }
    EXPECT_EQ(start, run.out.size()) << "unterminated: " << run.out.substr(start);
    // Neither lost nor written twice. In the row that ends with return, an EndOfTest line would
    // count among the other lines and fail the test.
    EXPECT_EQ(ownLines, 1);
    EXPECT_EQ(otherLines, 0);
    EXPECT_TRUE(matchesWithTimeStamps(run.err, c.err)) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// The sanitizers reserve far more address space than any limit a test could set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// The driver does not start up by itself here, so that the memory limit is in force before the
// message file is first read.
TEST_F(ProcessStateTest, OutOfMemoryDuringStartUpEndsTheProcess) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "a sanitizer's address space cannot be limited";
  std::u16string text = u"[en_US]\r\n";
  // Makes about 9.8 million characters. At two bytes each that is some 19.6 million bytes, more
  // than the 16,777,216 by which limit-memory 16 lets the address space grow.
  for (int i = 0; i < 300000; ++i) {
    for (const char digit : std::to_string(i)) text += static_cast<char16_t>(digit);
    text += u"=a message of some length\r\n";
  }
  // Replaces the small file that SetUp wrote.
  folder_.writeFile("probe.msg", messageFileBytes(text));
  const auto run = folder_.run({}, {"limit-memory\t16", "startup\t" + kTestParametersCall + "\t-debug=true",
                                    "string\tb", "end\t0"},
                               {{"VKT_DRIVER_NO_STARTUP", "1"}});
  // Neither the string call nor the end call may leave a trace: the process has to end within the
  // start-up.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Unexpected exception in VKT_HandleCommandLineOptions: std::bad_alloc\n");
  EXPECT_EQ(run.exitCode, observedExitStatus(4099));
}

}  // namespace
}  // namespace vkt::test
