// Every kind of standard output a test can meet, and the end of a test: each line arrives
// whole, EndOfTest comes last, the exit code is the test's, output keeps flowing, and a
// thread that waits for the descriptor sleeps instead of spinning.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "padded_text.h"
#include "process_posix.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

using Clock = std::chrono::steady_clock;
// A liveness guard only: a child still running after this long is stuck.
constexpr auto kDeadline = std::chrono::seconds(90);

// What the test's standard output is.
enum class Channel {
  Pipe,
  NonBlockingPipe,
  TcpLoopback,         // 127.0.0.1, a small send buffer
  SmallUnixSocket,     // AF_UNIX stream, the smallest send buffer the kernel allows
  Closed,              // descriptor 1 closed when the test starts
};

// How the parent reads it.
enum class Reader {
  Prompt,
  Late,                  // starts one second after the test
  ClosesAfterFirstLine,
};

struct Ends {
  int parent = -1;
  int child = -1;
};

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

Ends openChannel(Channel channel) {
  Ends ends;
  int pair[2];
  switch (channel) {
    case Channel::Pipe:
    case Channel::NonBlockingPipe:
      if (pipe2(pair, O_CLOEXEC) != 0) fail("pipe2");
      ends = {pair[0], pair[1]};
      if (channel == Channel::NonBlockingPipe && fcntl(ends.child, F_SETFL, O_NONBLOCK) != 0) fail("fcntl");
      break;
    case Channel::SmallUnixSocket: {
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fail("socketpair");
      ends = {pair[0], pair[1]};
      const int size = 2048;
      setsockopt(ends.child, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      break;
    }
    case Channel::TcpLoopback: {
      const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
          listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("listen on 127.0.0.1");
      ends.child = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int size = 4096;
      setsockopt(ends.child, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      if (connect(ends.child, reinterpret_cast<sockaddr*>(&address), length) != 0) fail("connect");
      ends.parent = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      close(listener);
      if (ends.parent < 0) fail("accept");
      break;
    }
    case Channel::Closed:
      break;
  }
  return ends;
}

struct Outcome {
  std::string out;
  std::string err;
  bool exited = false;
  int exitStatus = -1;
  int signal = 0;
  bool timedOut = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system time of all the child's threads
};

// Reads fd to its end, starting after delay; with firstLineOnly it closes fd after one line.
std::string readAll(int fd, std::chrono::milliseconds delay, bool firstLineOnly) {
  std::this_thread::sleep_for(delay);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, firstLineOnly ? 1 : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (firstLineOnly && buffer[0] == '\n') break;
  }
  close(fd);
  return text;
}

struct StdoutSetup {
  Channel channel = Channel::Pipe;
  Reader reader = Reader::Prompt;
  bool stderrReadOnlyAtTheEnd = false;  // standard error is a pipe nobody reads while the test runs
  std::vector<std::string> arguments = kTestParameters;
};

Outcome runProbe(const DriverFolder& folder, const StdoutSetup& how, const std::vector<std::string>& calls) {
  std::vector<std::string> arguments{folder.programPath()};
  arguments.insert(arguments.end(), how.arguments.begin(), how.arguments.end());
  const ExecVectors exec(std::move(arguments), {folder.scriptCalls(calls)});

  const Ends out = openChannel(how.channel);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(errPipe[1], 2);
    if (out.child >= 0) dup2(out.child, 1);
    else close(1);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execve(exec.argv()[0], exec.argv(), exec.envp());
    _exit(127);
  }
  if (out.child >= 0) close(out.child);
  close(errPipe[1]);

  Outcome outcome;
  std::thread outReader;
  if (out.parent >= 0) {
    outReader = std::thread([&] {
      const auto delay = std::chrono::milliseconds(how.reader == Reader::Late ? 1000 : 0);
      outcome.out = readAll(out.parent, delay, how.reader == Reader::ClosesAfterFirstLine);
    });
  }
  std::thread errReader;
  if (!how.stderrReadOnlyAtTheEnd) {
    errReader = std::thread([&] { outcome.err = readAll(errPipe[0], std::chrono::milliseconds(0), false); });
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t ended = wait4(child, &status, WNOHANG, &usage);
    if (ended == child) break;
    if (Clock::now() - start > kDeadline && !outcome.timedOut) {
      outcome.timedOut = true;
      kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (outReader.joinable()) outReader.join();
  if (errReader.joinable()) errReader.join();
  else outcome.err = readAll(errPipe[0], std::chrono::milliseconds(0), false);
  outcome.exited = WIFEXITED(status);
  outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return outcome;
}

std::string stringLine(const std::string& text) { return "LogMessage 3 256 \"" + text + "\" \"\" \"\""; }

// A line of the driver's "background-padded" call: any index, the given length.
bool isBackgroundLine(const std::string& line, size_t length) {
  const std::string head = "LogMessage 3 256 \"";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 8) return false;
  std::istringstream numbers(line.substr(head.size(), 24));
  int thread = -1, index = -1;
  numbers >> thread >> index;
  return thread >= 0 && index >= 0 && line == stringLine(paddedText(thread, index, length));
}

// A result line of the driver's "flood-results" call.
bool isResultLine(const std::string& line) {
  const std::string head = "LogMessage 3 ", tail = " \"\" \"\" \"\"";
  if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size() ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// The lines a reader saw; a last piece without its line feed is kept with a mark.
std::vector<std::string> splitLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  if (start != out.size()) lines.push_back("(unterminated) " + out.substr(start, 80));
  return lines;
}

std::string shortened(const std::string& line) { return line.size() > 120 ? line.substr(0, 120) + "..." : line; }

// What the lines before EndOfTest must be.
struct Expected {
  std::vector<std::string> lines;            // all of them, in this order, or
  bool anyOrder = false;                     // the same lines in any order
  size_t backgroundLength = 0;               // or else lines of background threads of this length
  bool resultLinesBesides = false;           // and result lines of a flood thread among them
};

void expectLines(const Outcome& outcome, const Expected& expected) {
  std::vector<std::string> lines = splitLines(outcome.out);
  ASSERT_FALSE(lines.empty()) << "no output";
  EXPECT_EQ(lines.back(), "EndOfTest") << "the last line";
  lines.pop_back();
  for (const auto& line : lines) ASSERT_NE(line, "EndOfTest") << "a line after EndOfTest";
  if (expected.resultLinesBesides) {
    std::vector<std::string> kept;
    for (auto& line : lines) {
      if (!isResultLine(line)) kept.push_back(std::move(line));
    }
    lines.swap(kept);
  }
  if (expected.backgroundLength != 0) {
    for (const auto& line : lines) ASSERT_TRUE(isBackgroundLine(line, expected.backgroundLength)) << shortened(line);
    return;
  }
  if (!expected.anyOrder) {
    ASSERT_EQ(lines.size(), expected.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected.lines[i]) << "line " << i;
    return;
  }
  std::map<std::string, int> counts;
  for (const auto& line : expected.lines) ++counts[line];
  for (const auto& line : lines) --counts[line];
  int differing = 0;
  for (const auto& [line, count] : counts) {
    if (count != 0 && differing++ < 5) ADD_FAILURE() << count << " more of \"" << shortened(line) << "\" expected";
  }
  EXPECT_EQ(differing, 0) << "lines that differ";
}

std::vector<std::string> manyLines(int count, const std::string& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(stringLine(text + std::to_string(i)));
  return lines;
}

// The same lines in translated form, from a message file whose message 256 is "%s".
std::vector<std::string> manyTranslatedLines(int count, const std::string& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("LogMessage Subtests " + text + std::to_string(i) + " \"\" \"\"");
  return lines;
}

std::vector<std::string> paddedLinesFromThreads(int threads, int lines) {
  std::vector<std::string> result;
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < lines; ++i) result.push_back(stringLine(paddedText(t, i, variedLength(t, i))));
  }
  return result;
}

// A message file with the text message only: every result is missing and goes to the trace
// log on standard error.
std::string textOnlyMessageFile() {
  return messageFileBytes("[en_US]\n256=%s\n");
}

struct StateCase {
  const char* name;
  StdoutSetup how;
  std::vector<std::string> calls;
  Expected expected;
  int exitCode;
};

std::vector<StateCase> stateCases() {
  const std::string tenKilobytes(9990, 'x');
  const std::string hundredKilobytes(100000, 'y');
  StdoutSetup late{Channel::NonBlockingPipe, Reader::Late};
  StdoutSetup tcp{Channel::TcpLoopback, Reader::Late};
  StdoutSetup unixSocket{Channel::SmallUnixSocket, Reader::Late};
  StdoutSetup stderrUnread{Channel::Pipe, Reader::Prompt, true, kTestParameters};
  stderrUnread.arguments.push_back("-debug=true");
  return {
      {"non-blocking pipe read late, 200,000 short lines", late, {"many\t200000\tline ", "end\t3"},
       {manyLines(200000, "line ")}, 3},
      {"non-blocking pipe read late, 10,000-byte lines", late, {"many\t1000\t" + tenKilobytes, "end\t3"},
       {manyLines(1000, tenKilobytes)}, 3},
      {"non-blocking pipe read late, 16 threads of 2-4 kB lines", late, {"long-threads\t16\t300", "end\t4"},
       {paddedLinesFromThreads(16, 300), true}, 4},
      {"TCP loopback read late, 16 threads of 2-4 kB lines", tcp, {"long-threads\t16\t300", "end\t4"},
       {paddedLinesFromThreads(16, 300), true}, 4},
      {"AF_UNIX socket with a small send buffer, 16 threads of 2-4 kB lines", unixSocket,
       {"long-threads\t16\t300", "end\t4"}, {paddedLinesFromThreads(16, 300), true}, 4},
      {"standard error never read while another thread writes 100 kB lines", stderrUnread,
       {"flood-results\t1", "sleep\t200", "many\t200\t" + hundredKilobytes, "end\t5"},
       {manyTranslatedLines(200, hundredKilobytes), false, 0, true}, 5},
  };
}

TEST(StdoutStates, EveryLineWholeAndEndOfTestLast) {
  for (const StateCase& c : stateCases()) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    folder.writeFile("probe.msg", textOnlyMessageFile());
    const Outcome outcome = runProbe(folder, c.how, c.calls);
    ASSERT_FALSE(outcome.timedOut) << "standard output stopped flowing";
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exitStatus, c.exitCode);
    expectLines(outcome, c.expected);
    if (c.how.reader == Reader::Late) {
      // Most of the run is spent waiting for the reader: the writers must sleep meanwhile.
      EXPECT_LT(outcome.cpuSeconds, outcome.wallSeconds - 0.5)
          << "CPU " << outcome.cpuSeconds << " s in " << outcome.wallSeconds << " s";
    }
  }
}

TEST(StdoutStates, UnflushedOutputOfTheTestThenAClosedReader) {
  DriverFolder folder;
  // The many lines fill the pipe, so the reader has gone before the test's own bytes are
  // flushed ahead of the next line.
  const Outcome outcome = runProbe(folder, {Channel::Pipe, Reader::ClosesAfterFirstLine},
                                   {"string\tfirst", "many\t20000\tline ", "own-unflushed\tunfinished",
                                    "string\tafter", "end\t6"});
  EXPECT_EQ(outcome.out, stringLine("first") + "\n");
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.exitStatus, 6);
}

// The end of a test is the end of its output. Where a race would decide, a thread is held
// mid-line on a full pipe (the reader starts late) while VKT_EndTest runs; the rows that need
// no held reader are in end_of_output_test.cpp, on every build.
struct EndCase {
  const char* name;
  std::vector<std::string> calls;
  Expected expected;
  int exitCode;
};

std::vector<EndCase> endCases() {
  return {
      {"threads logging 100 kB lines while VKT_EndTest runs",
       {"background-padded\t4\t100000", "sleep\t300", "end\t3"}, {{}, false, 100000}, 3},
      {"a second VKT_EndTest while a line holds up the first",
       {"background-padded\t1\t100000", "sleep\t200", "end-later\t300\t9", "end\t4"}, {{}, false, 100000}, 4},
  };
}

TEST(EndOfOutput, NothingAfterEndOfTestWhileALineIsHeldUp) {
  for (const EndCase& c : endCases()) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    const Outcome outcome = runProbe(folder, {Channel::Pipe, Reader::Late}, c.calls);
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exitStatus, c.exitCode);
    expectLines(outcome, c.expected);
    EXPECT_EQ(outcome.err, "");
  }
}

// Translated lines at the end: the message file the lines are built from must outlive the
// exit while the threads still log.
TEST(EndOfOutput, ThreadsLoggingTranslatedLinesWhileVKTEndTestRuns) {
  DriverFolder folder;
  folder.writeFile("probe.msg", textOnlyMessageFile());
  StdoutSetup debug{Channel::Pipe, Reader::Late};
  debug.arguments.push_back("-debug=true");
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Outcome outcome = runProbe(folder, debug, {"background-padded\t4\t100", "sleep\t200", "end\t3"});
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal << "\n" << outcome.err;
    ASSERT_EQ(outcome.exitStatus, 3);
    std::vector<std::string> lines = splitLines(outcome.out);
    ASSERT_EQ(lines.back(), "EndOfTest");
    lines.pop_back();
    for (const auto& line : lines) {
      std::istringstream numbers(line.substr(std::string("LogMessage Subtests ").size(), 24));
      int thread = -1, index = -1;
      numbers >> thread >> index;
      ASSERT_EQ(line, "LogMessage Subtests " + paddedText(thread, index, 100) + " \"\" \"\"");
    }
  }
}

TEST(ClosedStandardOutput, TheTestsOwnFileGetsNoLibraryLine) {
  DriverFolder folder;
  const Outcome outcome = runProbe(folder, {Channel::Closed, Reader::Prompt}, {"own-file\town.txt\tmine\\n", "end\t2"});
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.exitStatus, 2);
  std::ifstream file(folder.path() / "own.txt", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "mine\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace vkt::test
