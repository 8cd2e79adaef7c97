// vkt-run's own standard output and error: whatever their readers do, a deadline or a signal
// still ends the test and vkt-run, with its reports whole; and a stream that cannot be written
// is an error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process_posix.h"
#include "tool_runner.h"

namespace vkt::test {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
// A liveness guard only: a vkt-run that its own output holds up never ends by itself, and
// fails a case by reaching this.
constexpr auto kDeadline = std::chrono::seconds(30);

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    closeWrite();
    if (read >= 0) close(read);
  }
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  // Fills the pipe until it takes no more byte; returns what was written.
  std::string fill() {
    const int flags = fcntl(write, F_GETFL);
    fcntl(write, F_SETFL, flags | O_NONBLOCK);
    std::string written;
    const std::string block(4096, 'f');
    for (ssize_t done; (done = ::write(write, block.data(), block.size())) > 0;)
      written.append(block, 0, static_cast<std::size_t>(done));
    fcntl(write, F_SETFL, flags);
    return written;
  }
};

// Everything until the end of the stream, once every writer has gone.
std::string readToEnd(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("read");
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// vkt-run started with the given descriptors as its standard output and error.
pid_t startVktRun(const std::vector<std::string>& arguments, int out, int err, const std::string& folder) {
  std::vector<std::string> argv = {VKT_RUN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ExecVectors exec(argv, {});
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(VKT_RUN, exec.argv(), exec.envp());
    _exit(127);
  }
  return pid;
}

// The exit code, or nothing when vkt-run was still running at the deadline (it is then killed).
std::optional<int> exitCodeBy(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void waitForFile(const std::string& path, Clock::time_point deadline) {
  while (!std::filesystem::exists(path) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The JSON Lines parse line by line and end with the summary; the JUnit report is well-formed.
void expectWholeReports(const std::string& dir, const char* verdict, int exitCode) {
  const std::vector<Json> records = jsonLines(readFile(dir + "/run.jsonl"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["type"], "summary");
  EXPECT_EQ(records.back()["verdict"], verdict);
  EXPECT_EQ(records.back()["vktRunExitCode"], exitCode);
  const auto xml = runTool("/usr/bin/xmllint", {"--noout", dir + "/run.xml"}, dir);
  EXPECT_EQ(xml.exitCode, 0) << xml.err;
  EXPECT_NE(readFile(dir + "/run.xml").find("<error message=\""), std::string::npos);
}

bool onlyZeros(const std::string& bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

// The test writes 1 MB to its standard error, then sleeps 30 s; vkt-run's own standard error,
// and in some rows its standard output too, is a pipe that nobody reads until vkt-run has
// exited. --timeout 1 still ends the test, vkt-run exits with 124, and the reports are whole.
TEST(VktRunOwnOutput, ATimeoutEndsTheRunWhileNobodyReadsItsOutput) {
  enum class Unread { Error, Both, OnePipeForBoth };
  for (const Unread unread : {Unread::Error, Unread::Both, Unread::OnePipeForBoth}) {
    SCOPED_TRACE(unread == Unread::Error ? "standard error unread"
                 : unread == Unread::Both ? "both unread"
                                          : "one unread pipe for both");
    DriverFolder folder;
    const std::string dir = folder.path().string();
    Pipe out, err;
    const pid_t pid = startVktRun({"--timeout", "1", "--json", "run.jsonl", "--junit", "run.xml", "/bin/sh", "-c",
                                   "head -c 1000000 /dev/zero >&2; sleep 30"},
                                  out.write, unread == Unread::OnePipeForBoth ? out.write : err.write, dir);
    out.closeWrite();
    err.closeWrite();
    std::string shownOut;
    std::thread reader;
    if (unread == Unread::Error) reader = std::thread([&] { shownOut = readToEnd(out.read); });
    const std::optional<int> exitCode = exitCodeBy(pid, Clock::now() + kDeadline);
    if (reader.joinable()) reader.join();
    ASSERT_EQ(exitCode, 124) << "vkt-run did not end while its output was unread";
    if (unread != Unread::Error) shownOut = readToEnd(out.read);
    const std::string shownErr = readToEnd(err.read);
    expectWholeReports(dir, "timed out", 124);

    if (unread == Unread::OnePipeForBoth) {
      // The pipe took the start of the test's bytes; the summary behind them was still waiting.
      EXPECT_TRUE(onlyZeros(shownOut));
      EXPECT_LT(shownOut.size(), 1000000u);
    } else {
      EXPECT_NE(shownOut.find("ended by vkt-run: timeout: still running after 1.00 s\n"), std::string::npos)
          << shownOut;
      EXPECT_NE(shownOut.find("verdict:         timed out\n"), std::string::npos) << shownOut;
      EXPECT_TRUE(onlyZeros(shownErr));
      EXPECT_LT(shownErr.size(), 1000000u);
    }
  }
}

// vkt-run's standard output is a pipe that is full and that nobody reads; a SIGTERM to
// vkt-run still ends the test and vkt-run, with 143 and whole reports. Its standard error is
// read: nothing was lost there.
TEST(VktRunOwnOutput, ASignalEndsTheRunWhileItsStandardOutputIsFull) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  Pipe out, err;
  const std::string filled = out.fill();
  const pid_t pid = startVktRun({"--json", "run.jsonl", "--junit", "run.xml", "/bin/sh", "-c",
                                 "echo 'UpdatePercentage 5'; touch started; sleep 30"},
                                out.write, err.write, dir);
  out.closeWrite();
  err.closeWrite();
  std::string shownErr;
  std::thread reader([&] { shownErr = readToEnd(err.read); });
  const auto deadline = Clock::now() + kDeadline;
  waitForFile(dir + "/started", deadline);
  kill(pid, SIGTERM);
  const std::optional<int> exitCode = exitCodeBy(pid, deadline);
  reader.join();
  ASSERT_EQ(exitCode, 143) << "vkt-run did not end while its standard output was full";
  expectWholeReports(dir, "interrupted", 143);
  EXPECT_EQ(readToEnd(out.read), filled);
  EXPECT_EQ(shownErr, "");
}

// The summary is in the JSON Lines once the test's run is over and vkt-run is at its end.
bool summaryWritten(const std::string& dir) {
  return readFile(dir + "/run.jsonl").find("\"type\":\"summary\"") != std::string::npos;
}

// Without a time limit, vkt-run's end waits for a reader that comes late, however late: nothing
// it wrote is lost. An ending signal during that wait bounds it: vkt-run then ends all the same.
TEST(VktRunOwnOutput, WithoutATimeLimitALateReaderGetsEverythingAndASignalStillEndsTheWait) {
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "SIGTERM while vkt-run waits for its reader" : "a late reader");
    DriverFolder folder;
    const std::string dir = folder.path().string();
    Pipe out, err;
    const pid_t pid = startVktRun({"--json", "run.jsonl", "/bin/sh", "-c", "head -c 1000000 /dev/zero >&2; echo EndOfTest"},
                                  out.write, err.write, dir);
    out.closeWrite();
    err.closeWrite();
    std::string shownOut;
    std::thread reader([&] { shownOut = readToEnd(out.read); });
    const auto deadline = Clock::now() + kDeadline;
    while (!summaryWritten(dir) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(summaryWritten(dir));
    std::optional<int> exitCode;
    std::string shownErr;
    if (signalled) {
      kill(pid, SIGTERM);
      exitCode = exitCodeBy(pid, deadline);
      shownErr = readToEnd(err.read);
      EXPECT_LT(shownErr.size(), 1000000u);
    } else {
      // Twice the 0.25 s vkt-run waits for a reader that takes nothing once a time limit has
      // ended a test; the outcome does not depend on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      shownErr = readToEnd(err.read);
      exitCode = exitCodeBy(pid, deadline);
      EXPECT_EQ(shownErr, std::string(1000000, '\0'));
    }
    reader.join();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(shownOut.find("verdict:         passed\n"), std::string::npos) << shownOut;
  }
}

// A process the test left behind that writes to its standard error without end: after the
// test's end vkt-run reads a bounded amount, then ends the group, as for any leftover.
TEST(VktRunOwnOutput, ALeftoverThatFloodsStandardErrorStillEndsTheRun) {
  DriverFolder folder;
  const auto run =
      runTool(VKT_RUN, {"/bin/sh", "-c", "yes xxxxxxxxxxxxxxx >&2 & echo EndOfTest"}, folder.path().string());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("left running:    processes of the test's group outlived it and were ended\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("verdict:         passed\n"), std::string::npos) << run.out;
}

// A standard output or error that cannot be written is an error: exit 120 where the run
// would give 0, the test's own failure code otherwise, and a message on standard error when
// that can be written.
TEST(VktRunOwnOutput, AStandardStreamThatCannotBeWrittenIsAnError) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool fullOut;  // standard output on /dev/full, else standard error
    int exitCode;
    const char* err;
  };
  const char* const kNoSpace = "vkt-run: cannot write standard output: No space left on device\n";
  const Case kCases[] = {
      {"a passing test's summary", {"/bin/sh", "-c", "echo EndOfTest"}, true, 120, kNoSpace},
      {"a failing test's summary", {"/bin/sh", "-c", "exit 3"}, true, 3, kNoSpace},
      {"--version", {"--version"}, true, 120, kNoSpace},
      {"the test's standard error", {"/bin/sh", "-c", "echo oops >&2; echo EndOfTest"}, false, 120, nullptr},
      {"nothing for standard error", {"/bin/sh", "-c", "echo EndOfTest"}, false, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DriverFolder folder;
    const std::string dir = folder.path().string();
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Pipe shown;
    const pid_t pid = startVktRun(c.arguments, c.fullOut ? full : shown.write, c.fullOut ? shown.write : full, dir);
    close(full);
    shown.closeWrite();
    const std::string text = readToEnd(shown.read);
    EXPECT_EQ(exitCodeBy(pid, Clock::now() + kDeadline), c.exitCode);
    if (c.err) EXPECT_EQ(text, c.err);
    else EXPECT_NE(text.find("verdict:         passed\n"), std::string::npos) << text;
  }
}

// -v echoes each line where the summary goes: a full standard output that nobody reads does not
// hold up the reading of the test's lines; what did not fit is dropped and counted. (The summary
// behind them waits for the reader until a signal bounds vkt-run's end.)
TEST(VktRunOwnOutput, VerboseLinesNeverHoldUpTheRun) {
  DriverFolder folder;
  const std::string dir = folder.path().string();
  Pipe out, err;
  out.fill();
  const std::string line = "LogMessage 3 256 \"" + std::string(200, 'x') + "\" \"\" \"\"";
  const pid_t pid = startVktRun({"-v", "--json", "run.jsonl", "/bin/sh", "-c",
                                 "yes '" + line + "' | head -n 30000; echo EndOfTest"},
                                out.write, err.write, dir);
  out.closeWrite();
  err.closeWrite();
  std::string shownErr;
  std::thread reader([&] { shownErr = readToEnd(err.read); });
  const auto deadline = Clock::now() + kDeadline;
  while (!summaryWritten(dir) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGTERM);
  const std::optional<int> exitCode = exitCodeBy(pid, deadline);
  reader.join();
  ASSERT_EQ(exitCode, 0) << "vkt-run did not end while its standard output was full";
  const Json summary = jsonLines(readFile(dir + "/run.jsonl")).back();
  EXPECT_EQ(summary["verdict"], "passed");
  EXPECT_EQ(summary["lines"], 30001);
  static const std::regex kDropped(
      "vkt-run: [0-9]+ bytes of the test's standard output not passed on: its reader did not keep up\n");
  EXPECT_TRUE(std::regex_match(shownErr, kDropped)) << shownErr;
}

}  // namespace
}  // namespace vkt::test
