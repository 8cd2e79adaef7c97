// Every kind of standard output a test can meet, and the end of a test: each line arrives
// whole, EndOfTest comes last, the exit code is the test's, output keeps flowing, and a
// thread that waits for the descriptor sleeps instead of spinning.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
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
// Liveness guards only: a child still running after this long is stuck, and one that has not
// come to wait for its late reader after the second never will.
constexpr auto kDeadline = std::chrono::seconds(90);
constexpr auto kSettleDeadline = std::chrono::seconds(30);
// How long the late reader still waits once the test waits for it, counting the test's CPU
// time meanwhile: a thread that spun instead of sleeping would use about all of it.
constexpr auto kPause = std::chrono::milliseconds(500);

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
  Late,                  // starts once the test waits for it, and a pause after that
  ClosesAfterFirstLine,
  AfterTheEnd,           // starts once the test has ended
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
  bool settled = false;          // a late reader found the test waiting for it
  double pauseCpuSeconds = 0;    // user and system time of all the child's threads in the pause
};

// The fields of /proc/PID/stat or /proc/PID/task/TID/stat after the command's name, from the
// state on; none once the process has gone.
std::vector<std::string> statFields(const std::string& path) {
  std::ifstream file(path);
  std::string stat;
  std::getline(file, stat);
  const size_t name = stat.rfind(')');
  std::vector<std::string> fields;
  if (name == std::string::npos) return fields;
  std::istringstream rest(stat.substr(name + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

double cpuSecondsOf(pid_t child) {
  const std::vector<std::string> fields = statFields("/proc/" + std::to_string(child) + "/stat");
  if (fields.size() < 13) return 0;
  // utime and stime, fields 14 and 15 of the whole line.
  const auto ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every thread of the child sleeps, or only its main thread when mainOnly.
bool asleep(pid_t child, bool mainOnly) {
  const std::string tasks = "/proc/" + std::to_string(child) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (!folder) return false;
  bool asleep = true, any = false;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || (mainOnly && std::to_string(child) != entry->d_name)) continue;
    any = true;
    const std::vector<std::string> fields = statFields(tasks + "/" + entry->d_name + "/stat");
    asleep = asleep && !fields.empty() && fields[0] == "S";
  }
  closedir(folder);
  return any && asleep;
}

// The test waits for its reader: it has written what fits, its threads sleep, and it has
// created the marker, when the case names one. Seen twice with the same bytes waiting, as one
// look at the threads is not taken at one instant.
bool waitUntilItWaitsForItsReader(pid_t child, int fd, const std::filesystem::path& marker, bool mainThreadOnly) {
  int seenBefore = -1;
  for (const auto until = Clock::now() + kSettleDeadline; Clock::now() < until;) {
    int waiting = 0;
    const bool ready = (marker.empty() || std::filesystem::exists(marker)) && ioctl(fd, FIONREAD, &waiting) == 0 &&
                       waiting > 0 && asleep(child, mainThreadOnly);
    if (ready && waiting == seenBefore) return true;
    seenBefore = ready ? waiting : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Reads fd to its end; with firstLineOnly it closes fd after one line.
std::string readAll(int fd, bool firstLineOnly) {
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
  std::string readyMarker{};  // a file the test creates once the case is where it wants it
  // Threads that log until the process ends run on once the end has begun (each call then
  // returns at once): the late reader waits for the main thread alone.
  bool othersLogOn = false;
};

Outcome runProbe(const DriverFolder& folder, const StdoutSetup& how, const std::vector<std::string>& calls) {
  std::vector<std::string> arguments{folder.programPath()};
  arguments.insert(arguments.end(), how.arguments.begin(), how.arguments.end());
  const ExecVectors exec(std::move(arguments), {folder.scriptCalls(calls)});

  const std::filesystem::path marker = how.readyMarker.empty() ? "" : folder.path() / how.readyMarker;
  if (!marker.empty()) std::filesystem::remove(marker);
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
  std::atomic<bool> ended{false};
  std::thread outReader;
  if (out.parent >= 0) {
    outReader = std::thread([&] {
      while (how.reader == Reader::AfterTheEnd && !ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (how.reader == Reader::Late) {
        outcome.settled = waitUntilItWaitsForItsReader(child, out.parent, marker, how.othersLogOn);
        const double before = cpuSecondsOf(child);
        std::this_thread::sleep_for(kPause);
        outcome.pauseCpuSeconds = cpuSecondsOf(child) - before;
      }
      outcome.out = readAll(out.parent, how.reader == Reader::ClosesAfterFirstLine);
    });
  }
  std::thread errReader;
  if (!how.stderrReadOnlyAtTheEnd) {
    errReader = std::thread([&] { outcome.err = readAll(errPipe[0], false); });
  }
  int status = 0;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (Clock::now() - start > kDeadline && !outcome.timedOut) {
      outcome.timedOut = true;
      kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended.store(true);
  if (outReader.joinable()) outReader.join();
  if (errReader.joinable()) errReader.join();
  else outcome.err = readAll(errPipe[0], false);
  outcome.exited = WIFEXITED(status);
  outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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
       {"flood-results\t1", "wait-writing\t2", "many\t200\t" + hundredKilobytes, "end\t5"},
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
      // The writers must sleep while they wait for the reader.
      EXPECT_TRUE(outcome.settled) << "the test never came to wait for its reader";
      const double pauseSeconds = std::chrono::duration<double>(kPause).count();
      EXPECT_LT(outcome.pauseCpuSeconds, pauseSeconds / 4)
          << "CPU " << outcome.pauseCpuSeconds << " s in a pause of " << pauseSeconds << " s";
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
// mid-line on a full pipe (the reader starts late) while VKT_EndTest runs: the driver waits
// until a thread waits writing, and the reader until the end call waits too (the marker
// comes just before it); the rows that need no held reader are in end_of_output_test.cpp, on
// every build.
struct EndCase {
  const char* name;
  std::vector<std::string> calls;
  Expected expected;
  int exitCode;
};

std::vector<EndCase> endCases() {
  return {
      {"threads logging 100 kB lines while VKT_EndTest runs",
       {"background-padded\t4\t100000", "wait-writing\t1", "marker\tending", "end\t3"}, {{}, false, 100000}, 3},
      {"a second VKT_EndTest while a line holds up the first",
       {"background-padded\t1\t100000", "wait-writing\t1", "end-beside\t9\tending", "end\t4"},
       {{}, false, 100000}, 4},
  };
}

TEST(EndOfOutput, NothingAfterEndOfTestWhileALineIsHeldUp) {
  for (const EndCase& c : endCases()) {
    SCOPED_TRACE(c.name);
    DriverFolder folder;
    StdoutSetup held{Channel::Pipe, Reader::Late};
    held.readyMarker = "ending";
    const Outcome outcome = runProbe(folder, held, c.calls);
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.settled) << "the test never came to wait for its reader";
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
  debug.readyMarker = "ending";
  debug.othersLogOn = true;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Outcome outcome =
        runProbe(folder, debug, {"background-padded\t4\t100", "wait-writing\t1", "marker\tending", "end\t3"});
    ASSERT_TRUE(outcome.settled) << "the test never came to wait for its reader";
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

// A signal handler that calls the library while threads log. Where the handler lands decides
// what it meets; the rows that need a particular landing force it: a thread held mid-line on
// a full pipe that nobody reads until the test has ended, the handler on that thread or on
// another. What the harness receives last, by the library's rule: EndOfTest where the end
// could write it without waiting, otherwise no EndOfTest and at most the line in flight cut.
enum class LastLine { EndOfTest, EndOfTestOrNone, None };

struct SignalCase {
  const char* name;
  StdoutSetup how;
  std::vector<std::string> calls;
  bool (*isWholeLine)(const std::string& line);
  LastLine last;
  int exitCode;
  int countedLines = -1;  // how many lines other than the handler's, where the case knows
};

const std::string kHandlerLine = "UpdatePercentage 50";

bool isNumbered(const std::string& line, const std::string& head, const std::string& middle) {
  const std::string start = "LogMessage 3 256 \"" + head, tail = "\" \"\" \"\"";
  if (line.rfind(start, 0) != 0 || line.size() < start.size() + tail.size() ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string numbers = line.substr(start.size(), line.size() - start.size() - tail.size());
  const size_t gap = middle.empty() ? std::string::npos : numbers.find(middle);
  const std::string digits = middle.empty() ? numbers : numbers.substr(0, gap) + numbers.substr(gap + middle.size());
  return !digits.empty() && (middle.empty() || gap != std::string::npos) &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}
// A line of the driver's "threads" call, or the handler's.
bool isThreadOrHandlerLine(const std::string& line) { return line == kHandlerLine || isNumbered(line, "thread ", " line "); }
// A line of the driver's "background" call with the text "line ".
bool isShortBackgroundLine(const std::string& line) { return isNumbered(line, "line ", ""); }
bool isLongBackgroundLine(const std::string& line) { return isBackgroundLine(line, 100000); }

std::vector<SignalCase> signalCases() {
  const std::string term = std::to_string(SIGTERM);
  StdoutSetup prompt{Channel::Pipe, Reader::Prompt};
  StdoutSetup unread{Channel::Pipe, Reader::AfterTheEnd};
  return {
      {"SIGALRM every 200 µs logging while 8 threads log", prompt, {"alarm-threads\t200\t8\t50000", "end\t7"},
       isThreadOrHandlerLine, LastLine::EndOfTest, 7, 8 * 50000},
      {"SIGTERM ending the test on whichever thread takes it while 8 threads log", prompt,
       {"on-signal-end\t" + term + "\t3", "background\t8\tline ", "signal-others\t" + term}, isShortBackgroundLine,
       LastLine::EndOfTestOrNone, 3},
      {"SIGTERM ending the test on a thread held mid-line by a full pipe", unread,
       {"on-signal-end\t" + term + "\t3", "background-padded\t8\t100000", "signal-writing\t1\t" + term},
       isLongBackgroundLine, LastLine::None, 3},
      {"SIGTERM ending the test beside a thread held mid-line by a full pipe", unread,
       {"on-signal-end\t" + term + "\t3", "background-padded\t1\t100000", "wait-writing\t1", "raise\t" + term},
       isLongBackgroundLine, LastLine::None, 3},
      {"SIGTERM ending the test with no line in flight: EndOfTest, no exit handler", prompt,
       {"atexit", "on-signal-end\t" + term + "\t3", "many\t3\tline ", "raise\t" + term}, isShortBackgroundLine,
       LastLine::EndOfTest, 3, 3},
  };
}

TEST(SignalHandlers, NoHangEveryLineWholeAndTheDocumentedLastLine) {
  for (const SignalCase& c : signalCases()) {
    // Where the signal lands is left to the kernel in some rows: each runs a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
      SCOPED_TRACE(c.name);
      DriverFolder folder;
      const Outcome outcome = runProbe(folder, c.how, c.calls);
      ASSERT_FALSE(outcome.timedOut) << "the test hung";
      ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
      EXPECT_EQ(outcome.exitStatus, c.exitCode);
      EXPECT_EQ(outcome.err, "");
      std::vector<std::string> lines = splitLines(outcome.out);
      if (!lines.empty() && lines.back().rfind("(unterminated) ", 0) == 0) {
        EXPECT_EQ(c.last, LastLine::None) << "a line cut last where EndOfTest must come";
        lines.pop_back();
      }
      const bool endOfTest = !lines.empty() && lines.back() == "EndOfTest";
      if (endOfTest) lines.pop_back();
      EXPECT_TRUE(endOfTest || c.last != LastLine::EndOfTest) << "no EndOfTest last";
      EXPECT_TRUE(!endOfTest || c.last != LastLine::None) << "EndOfTest written";
      int counted = 0;
      for (const auto& line : lines) {
        ASSERT_TRUE(c.isWholeLine(line)) << shortened(line);
        if (line != kHandlerLine) ++counted;
      }
      EXPECT_TRUE(c.countedLines < 0 || counted == c.countedLines) << counted << " lines";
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
