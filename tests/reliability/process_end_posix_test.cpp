// Start-up's own end and VKT_EndTest on two threads at once: one of them is held inside its
// exit() (the system-call table's endProcess) until the other has arrived and waits, so each
// order is met for certain. Exactly one exit() runs, with the first one's code; the other call
// never returns, and nothing follows EndOfTest.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "catalog/diagnostic_catalog.h"
#include "cmdline/startup.h"
#include "output/result_lines.h"
#include "platform/system_calls.h"
#include "scratch_folder.h"

namespace vkt::test {
namespace {

// Never destroyed: the second call's thread, which read it, still runs while exit() destroys
// static objects.
std::string& programPath() {
  static auto* const path = new std::string;
  return *path;
}
std::atomic<int> exitCalls{0};
std::atomic<long> otherThread{0};

void answerHelp() {
  std::string program = programPath(), help = "-help=true";
  char* argv[] = {program.data(), help.data(), nullptr};
  handleCommandLineOptions(2, argv);
}
void endWithThree() { endTest(3); }

// The other thread is asleep: inside its call, which waits for the process to end.
bool otherThreadSleeps() {
  std::ifstream stat("/proc/self/task/" + std::to_string(otherThread.load()) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && line.compare(name, 3, ") S") == 0;
}

// Made the first thread's exit(): starts the other call on a thread of its own, waits until
// that one sleeps in the library, then exits. A second exit() would say so on standard error.
void (*secondCall)() = nullptr;
void holdingExit(int exitCode) {
  if (exitCalls.fetch_add(1) != 0) {
    std::fputs("a second exit()\n", stderr);
    std::_Exit(99);
  }
  if (secondCall == nullptr) std::exit(exitCode);
  std::thread([] {
    otherThread.store(static_cast<long>(syscall(SYS_gettid)));
    secondCall();
    std::fputs("the second call returned\n", stderr);
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (otherThread.load() == 0 || !otherThreadSleeps()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fputs("the second call never waited\n", stderr);
      std::_Exit(98);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::exit(exitCode);
}

// In the child of the death test (forked, so that it shares the folder): standard output goes
// to the file, the first call runs.
void runEndings(const std::string& outPath, void (*first)(), void (*second)()) {
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || dup2(out, 1) < 0) std::_Exit(97);
  secondCall = second;
  platform::systemCalls().endProcess = holdingExit;
  // The XML layer's global state is made on this thread: exit() frees it, and ThreadSanitizer
  // sees no order between that and a thread left waiting in the library (watched through /proc).
  const DiagnosticCatalog catalog(programPath());
  first();
}

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ProcessEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    programPath() = folder_.file("probe");
    folder_.copyFixture("full.catalog.xml", "probe.catalog.xml");
  }
  std::string outPath() const { return folder_.file("out.txt"); }
  // The help text, as start-up alone writes it.
  std::string helpText() const {
    EXPECT_EXIT(runEndings(outPath(), answerHelp, nullptr), ::testing::ExitedWithCode(0), "^$");
    return contentOf(outPath());
  }

  ScratchFolder folder_;
};

TEST_F(ProcessEnd, StartUpsAnswerFirstEndsWithZeroAndNoEndOfTest) {
  const std::string help = helpText();
  ASSERT_FALSE(help.empty());
  EXPECT_EXIT(runEndings(outPath(), answerHelp, endWithThree), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(contentOf(outPath()), help);
}

// Left out under ThreadSanitizer (CMakePresets.json): the start-up thread's reading of the
// catalog comes before the exit's teardown of the XML parser, but only through the wait
// watched in /proc, which the sanitizer does not see.
TEST_F(ProcessEnd, VKTEndTestFirstEndsWithItsCodeAndNothingAfterEndOfTest) {
  EXPECT_EXIT(runEndings(outPath(), endWithThree, answerHelp), ::testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(contentOf(outPath()), "EndOfTest\n");
}

}  // namespace
}  // namespace vkt::test
