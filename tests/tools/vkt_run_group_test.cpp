#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "process_scan.h"
#include "tool_runner.h"

extern char** environ;

namespace vkt::test {
namespace {

// Only ends a test that hangs; how fast things go is measured by hand, not here.
constexpr auto kDeadline = std::chrono::seconds(30);

// Whether the processes carrying the marker came to be there (or, with `present` false, to be
// gone) before the deadline.
bool waitForMarker(const std::string& marker, bool present) {
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (processesWithMarker(marker).empty() == present) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts vkt-run with its output on /dev/null and leaves it running.
pid_t startVktRun(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {VKT_RUN};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, VKT_RUN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// vkt-run killed by SIGKILL while its test and the helper it started run: its guard ends the
// test's group, whether the test ends on SIGTERM or only on SIGKILL, and ends itself (it carries
// vkt-run's command line, and so the marker, too).
TEST(VktRunGroup, KillingVktRunEndsItsTest) {
  struct Case { const char* what; std::vector<std::string> test; };  // the test's last word is its marker
  const std::string marker = "vkt-marker-" + std::to_string(getpid()) + "-guard";
  const Case kCases[] = {
      {"a test and its helper", {VKT_STAND_IN, "hang", marker + "-a"}},
      {"a test and a helper that ignore SIGTERM",
       {"/bin/sh", "-c",
        "trap '' TERM; /bin/sh -c 'while :; do sleep 0.05; done' \"$0-helper\" & while :; do sleep 0.05; done",
        marker + "-b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string& ours = c.test.back();
    const pid_t vktRun = startVktRun(c.test);
    ASSERT_GT(vktRun, 0);
    const bool started = waitForMarker(ours + "-helper", true);
    kill(vktRun, SIGKILL);
    int status = 0;
    waitpid(vktRun, &status, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(waitForMarker(ours, false)) << ::testing::PrintToString(processesWithMarker(ours));
  }
}

// A suite whose tests end in every way, each with its group: the test's own end, a
// helper it leaves, a timeout, a timeout whose helper ignores SIGTERM.
const std::string kScript = kScriptedTestHead + R"(case $t in
  pass|pass2) echo EndOfTest ;;
  leave) sleep 30 & echo EndOfTest ;;
  hang) echo 'UpdatePercentage 1'; exec sleep 30 ;;
  stubborn) (trap '' TERM; sleep 30) & echo 'UpdatePercentage 1'; exec sleep 30 ;;
esac
)";

std::string catalogAnswer(const std::vector<std::string>& names) {
  std::string answer = "<DIAGNOSTIC Name=\"fake\" Version=\"1\" FileName=\"fake\">\n";
  for (const auto& name : names)
    answer += "\t<TEST Name=\"" + name + "\" FileName=\"fake\" Description=\"" + name + "\" >\n</TEST>\n";
  return answer + "</DIAGNOSTIC>\n";
}

// The kill calls to a process group in strace's record of a process tree that were made after a
// call to the same group found it gone, none of that id made again since. A call that strace
// split around another process's calls is joined again first.
std::vector<std::string> killsToGroupsSeenGone(const std::string& trace) {
  static const std::regex kCall(R"(^(\d+) +(.*)$)");
  static const std::regex kKill(R"(^kill\((-\d+), [^)]*\) += (-?\d+)(?: (\w+))?)");
  static const std::regex kCreated(R"(^(?:clone3?|v?fork)\(.*\) += (\d+)$)");
  std::map<std::string, std::string> unfinished;  // by the caller's process id
  std::set<std::string> gone;
  std::vector<std::string> late;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (!std::regex_match(line, call, kCall)) continue;
    const std::string caller = call[1];
    std::string text = call[2];
    const std::string cut = " <unfinished ...>";
    if (text.size() > cut.size() && text.compare(text.size() - cut.size(), cut.size(), cut) == 0) {
      unfinished[caller] = text.substr(0, text.size() - cut.size());
      continue;
    }
    if (text.rfind("<... ", 0) == 0) {
      text = unfinished[caller] + text.substr(text.find(" resumed>") + 9);
      unfinished.erase(caller);
    }
    std::smatch found;
    if (std::regex_search(text, found, kCreated)) {
      gone.erase("-" + found[1].str());
    } else if (std::regex_search(text, found, kKill)) {
      const std::string group = found[1];
      if (gone.count(group)) late.push_back(line);
      if (found[3] == "ESRCH") gone.insert(group);
    }
  }
  return late;
}

// LeakSanitizer cannot look at a process that is traced; the other tests check for leaks.
std::string withoutLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string(options ? options : "") + ":detect_leaks=0";
}

TEST(VktRunGroup, ATraceIsReadForKillsAfterTheGroupWasSeenGone) {
  const std::string trace = lines({
      "10  kill(-20, 0)                      = 0",
      "10  kill(-20, SIGTERM <unfinished ...>",
      "21  clone3({flags=CLONE_VM|CLONE_VFORK, exit_signal=SIGCHLD}, 88) = 22",
      "10  <... kill resumed>)               = -1 ESRCH (No such process)",
      "10  kill(-20, SIGKILL)                = -1 ESRCH (No such process)",
      "10  clone3({flags=CLONE_VM|CLONE_VFORK, exit_signal=SIGCHLD}, 88) = 20",
      "10  kill(-20, SIGTERM)                = 0",
      "10  kill(-30, 0)                      = -1 ESRCH (No such process)",
      "11  kill(-30, SIGKILL)                = -1 ESRCH (No such process)",
  });
  EXPECT_EQ(killsToGroupsSeenGone(trace),
            (std::vector<std::string>{"10  kill(-20, SIGKILL)                = -1 ESRCH (No such process)",
                                      "11  kill(-30, SIGKILL)                = -1 ESRCH (No such process)"}));
}

TEST(VktRunGroup, NoSignalGoesToAGroupOnceItWasSeenGone) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  folder.writeFile("fake", kScript);
  folder.writeFile("answer.txt", catalogAnswer({"pass", "leave", "hang", "stubborn", "pass2"}));
  std::filesystem::permissions(folder.path() / "fake", std::filesystem::perms::owner_all);
  const auto run = runTool(VKT_STRACE, {"-f", "-qq", "--seccomp-bpf", "-e", "trace=kill,clone,clone3,fork,vfork",
                                        "-o", dir + "/trace.txt", VKT_RUN, "--all", "-j", "2", "--timeout", "3",
                                        "./fake"},
                           dir, {{"ASAN_OPTIONS", withoutLeakCheck()}});
  static const std::regex kTimes("\\[[0-9]+\\.[0-9]{2} s\\]|[0-9]+\\.[0-9]{2} s");
  EXPECT_EQ(std::regex_replace(run.out, kTimes, "<t>"),
            lines({"vkt-run --all: ./fake",
                   "  pass: passed  <t>",
                   "  leave: passed  <t>",
                   "  hang: timed out: still running after <t>  <t>",
                   "  stubborn: timed out: still running after <t>  <t>",
                   "  pass2: passed  <t>",
                   "tests:           5: 3 passed, 2 timed out",
                   "run time:        <t>",
                   "verdict:         timed out"}));
  EXPECT_EQ(run.exitCode, 124) << run.err;
  const std::string trace = readFile(dir + "/trace.txt");
  // Every group was seen gone at its test's end, and the trace is read as it should be.
  EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 5) << trace;
  EXPECT_NE(trace.find("ESRCH"), std::string::npos) << trace;
  EXPECT_EQ(killsToGroupsSeenGone(trace), std::vector<std::string>{}) << trace;
}

}  // namespace
}  // namespace vkt::test
