#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

namespace vkt::test {
namespace {

// Five tests, each showing its percent and a message, then waiting for its marker file before
// it ends its own way.
const std::string kScript = kScriptedTestHead + R"(case $t in
  alpha) p=10 ;; bravo) p=20 ;; charlie) p=30 ;; delta) p=40 ;; echo) p=50 ;;
esac
echo "UpdatePercentage $p"
echo "LogMessage 3 256 \"$t waits for $t.go\" \"\" \"\""
while [ ! -e "$t.go" ]; do sleep 0.01; done
case $t in
  bravo) echo 'LogMessage 7 256 "bravo broke" "" ""'; echo EndOfTest; exit 1 ;;
  charlie) echo 'charlie says goodbye on stderr' >&2 ;;
  delta) kill -SEGV $$ ;;
esac
echo 'UpdatePercentage 100'
echo EndOfTest
)";

std::string answer() {
  std::string text = "<DIAGNOSTIC Name=\"watched\" Version=\"1\" FileName=\"watched\">\n";
  for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo"})
    text += std::string("\t<TEST Name=\"") + name + "\" FileName=\"watched\" Description=\"Waits\" >\n</TEST>\n";
  return text + "</DIAGNOSTIC>\n";
}

// What differs from run to run: the run times and the estimate of the time left.
std::string withoutTimesLeft(const std::string& screen) {
  static const std::regex kTimeLeft("about [0-9a-z ]+ left");
  return withoutTimes(std::regex_replace(screen, kTimeLeft, "<t>"));
}

// vkt-run --all on a terminal of 100 columns and 30 lines: a tmux session of our own, on a
// socket in the test's folder, read back with capture-pane.
class VktRunDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.writeFile("watched", kScript);
    folder_.writeFile("answer.txt", answer());
    std::filesystem::permissions(folder_.path() / "watched", std::filesystem::perms::owner_all);
    // No status line: the whole window is the pane.
    folder_.writeFile("tmux.conf", "set -g status off\nset -g default-shell /bin/sh\n");
  }
  void TearDown() override { tmux({"kill-server"}); }

  ProcessResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-S", dir() + "/tmux.socket", "-f", dir() + "/tmux.conf"});
    return runTool(VKT_TMUX, arguments, dir());
  }
  // The pane's text, its blank lines at the end left out and the times replaced by "<t>".
  std::string screen() {
    const auto capture = tmux({"capture-pane", "-p", "-t", "watch"});
    EXPECT_EQ(capture.exitCode, 0) << capture.err;
    std::string text = capture.out;
    text.erase(text.find_last_not_of('\n') + 1);
    return withoutTimesLeft(text + "\n");
  }
  // The screen once `shows` holds for it, or the last one after 90 s.
  std::string screenWhen(const std::function<bool(const std::string&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::string shown = screen();
    while (!shows(shown) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two looks; the look decides
      shown = screen();
    }
    return shown;
  }
  std::string screenShowing(const std::string& expected) {
    return screenWhen([&](const std::string& shown) { return shown == expected; });
  }
  std::string screenWith(const std::string& text) {
    return screenWhen([&](const std::string& shown) { return shown.find(text) != std::string::npos; });
  }
  void release(const char* test) { folder_.writeFile(std::string(test) + ".go", ""); }
  std::string dir() const { return folder_.path().string(); }

  DriverFolder folder_;
};

TEST_F(VktRunDisplay, ShowsARowPerRunningTestAndLeavesTheSummary) {
  const std::string command = "cd '" + dir() + "' && " + VKT_RUN +
                              " --all -j 4 ./watched -dev=d -quick=true -percent=0; echo \"[vkt-run exited with $?]\";"
                              " exec cat";
  const auto started = tmux({"new-session", "-d", "-x", "100", "-y", "30", "-s", "watch", command});
  ASSERT_EQ(started.exitCode, 0) << started.err;

  const std::string fourRunning = lines({
      "0 of 5 tests done, 4 running, 1 waiting",
      "  alpha    [##------------------]  10%  alpha waits for alpha.go",
      "  bravo    [####----------------]  20%  bravo waits for bravo.go",
      "  charlie  [######--------------]  30%  charlie waits for charlie.go",
      "  delta    [########------------]  40%  delta waits for delta.go",
  });
  EXPECT_EQ(screenShowing(fourRunning), fourRunning);

  // A window made narrower, then wider again, is followed at the next frame.
  ASSERT_EQ(tmux({"resize-window", "-t", "watch", "-x", "60"}).exitCode, 0);
  const std::string narrow = lines({
      "0 of 5 tests done, 4 running, 1 waiting",
      "  alpha    [##------------------]  10%  alpha waits for alp",
      "  bravo    [####----------------]  20%  bravo waits for bra",
      "  charlie  [######--------------]  30%  charlie waits for c",
      "  delta    [########------------]  40%  delta waits for del",
  });
  EXPECT_EQ(screenShowing(narrow), narrow);
  ASSERT_EQ(tmux({"resize-window", "-t", "watch", "-x", "100"}).exitCode, 0);
  EXPECT_EQ(screenShowing(fourRunning), fourRunning);

  // The first that ends leaves its line above the block, and the one waiting starts.
  release("alpha");
  const std::string oneDone = lines({
      "  alpha: passed  <t>",
      "1 of 5 tests done (1 passed), 4 running, 0 waiting, <t>",
      "  bravo    [####----------------]  20%  bravo waits for bravo.go",
      "  charlie  [######--------------]  30%  charlie waits for charlie.go",
      "  delta    [########------------]  40%  delta waits for delta.go",
      "  echo     [##########----------]  50%  echo waits for echo.go",
  });
  EXPECT_EQ(screenShowing(oneDone), oneDone);

  for (const auto& [test, line] : {std::pair{"bravo", "  bravo: failed"}, std::pair{"charlie", "  charlie: passed"},
                                   std::pair{"delta", "  delta: crashed"}, std::pair{"echo", "[vkt-run exited with"}}) {
    release(test);
    EXPECT_NE(screenWith(line).find(line), std::string::npos) << line;
  }
  EXPECT_EQ(screen(), lines({
                          "  alpha: passed  <t>",
                          "  bravo: failed (exit code 1): bravo broke  <t>",
                          "charlie says goodbye on stderr",
                          "  charlie: passed  <t>",
                          "  delta: crashed: SIGSEGV  <t>",
                          "  echo: passed  <t>",
                          "vkt-run --all: ./watched -dev=d -quick=true -percent=0",
                          "  alpha: passed  <t>",
                          "  bravo: failed (exit code 1): bravo broke  <t>",
                          "  charlie: passed  <t>",
                          "  delta: crashed: SIGSEGV  <t>",
                          "  echo: passed  <t>",
                          "tests:           5: 3 passed, 1 failed, 1 crashed",
                          "run time:        <t>",
                          "verdict:         crashed",
                          "[vkt-run exited with 139]",
                      }));
}

}  // namespace
}  // namespace vkt::test
