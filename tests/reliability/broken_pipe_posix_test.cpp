// A reader of standard output or standard error that goes away must not end the test: the
// library's writes fail quietly, and the test's own signal handling stays as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "driver_folder.h"
#include "platform/standard_streams.h"
#include "process_posix.h"
#include "test_parameters.h"

namespace vkt::test {
namespace {

struct EarlyCloseResult {
  std::string firstLine;  // what the reader took before it closed standard output
  std::string err;
  bool exited = false;
  int exitStatus = -1;
  int signal = 0;
};

// Runs the probe in folder with its standard output on a pipe whose reader closes it right
// after the first line; standard error is collected whole.
EarlyCloseResult runWithEarlyClosingReader(const DriverFolder& folder, const std::vector<std::string>& calls) {
  std::vector<std::string> arguments{folder.programPath()};
  arguments.insert(arguments.end(), kTestParameters.begin(), kTestParameters.end());
  const ExecVectors exec(std::move(arguments), {folder.scriptCalls(calls)});

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) ADD_FAILURE() << std::strerror(errno);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execve(exec.argv()[0], exec.argv(), exec.envp());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  EarlyCloseResult result;
  char byte;
  while (read(outPipe[0], &byte, 1) == 1) {
    result.firstLine += byte;
    if (byte == '\n') break;
  }
  close(outPipe[0]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(errPipe[0], buffer, sizeof buffer)) != 0) {
    if (got > 0) result.err.append(buffer, static_cast<size_t>(got));
    else if (errno != EINTR) break;
  }
  close(errPipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// Far more than a pipe holds, so most of these lines are written after the reader has gone.
const char* const kManyLines = "many\t20000\tline ";

TEST(BrokenPipe, TheTestGoesOnAndEndsWithItsOwnCode) {
  DriverFolder folder;
  const auto run = runWithEarlyClosingReader(
      folder, {"string\tfirst", kManyLines, "result\t1", "error\tdisk\tfull", "debug", "percent\t9", "end\t7"});
  EXPECT_EQ(run.firstLine, "LogMessage 3 256 \"first\" \"\" \"\"\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exitStatus, 7);
}

TEST(BrokenPipe, TheTestsOwnWriteStillGetsTheSignal) {
  DriverFolder folder;
  const auto run = runWithEarlyClosingReader(folder, {"string\tfirst", kManyLines, "own-stdout\tmine\\n", "end\t7"});
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGPIPE);
}

// Standard output a file that reaches the size limit (RLIMIT_FSIZE): the library's writes
// past it fail quietly, and the test ends with its own code; the test's own write there still
// gets SIGXFSZ.
TEST(FileSizeLimit, TheTestGoesOnAndEndsWithItsOwnCodeAndItsOwnWriteGetsTheSignal) {
  struct Case { const char* what; std::vector<std::string> calls; int exitCode; };
  const Case kCases[] = {
      {"the library's writes", {"string\tfirst", kManyLines, "end\t7"}, 7},
      {"the test's own write", {"string\tfirst", kManyLines, "own-stdout\tmine\\n", "end\t7"}, 128 + SIGXFSZ},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DriverFolder folder;
    // 8 blocks of 512 bytes: the first line fits, most of the many do not.
    std::vector<std::string> arguments{"/bin/sh", "-c", "ulimit -f 8; exec \"$0\" \"$@\" > out.txt",
                                       folder.programPath()};
    arguments.insert(arguments.end(), kTestParameters.begin(), kTestParameters.end());
    ProcessOptions options;
    options.workingDirectory = folder.path().string();
    options.environment = {folder.scriptCalls(c.calls)};
    const auto run = runProcess("/bin/sh", arguments, options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "");
    std::ifstream file(folder.path() / "out.txt", std::ios::binary);
    const std::string out{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(out.rfind("LogMessage 3 256 \"first\" \"\" \"\"\n", 0), 0u) << out.substr(0, 80);
    EXPECT_LE(out.size(), 8u * 512u);
  }
}

bool sigpipePending() {
  sigset_t set;
  sigemptyset(&set);
  sigpending(&set);
  return sigismember(&set, SIGPIPE) == 1;
}

sigset_t currentMask() {
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

bool sameMask(const sigset_t& a, const sigset_t& b) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
  }
  return true;
}

// Points a standard stream's descriptor at a pipe nobody reads, for the life of the object.
class BrokenDescriptor {
 public:
  explicit BrokenDescriptor(int fd) : fd_(fd) {
    std::fflush(nullptr);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    close(ends[0]);
    saved_ = dup(fd_);
    dup2(ends[1], fd_);
    close(ends[1]);
  }
  ~BrokenDescriptor() {
    dup2(saved_, fd_);
    close(saved_);
    std::clearerr(fd_ == 1 ? stdout : stderr);
  }
  BrokenDescriptor(const BrokenDescriptor&) = delete;
  BrokenDescriptor& operator=(const BrokenDescriptor&) = delete;

 private:
  int fd_;
  int saved_;
};

struct StreamCase {
  const char* name;
  int fd;
  void (*write)(std::string_view);
};
const StreamCase kStreams[] = {
    {"standard output", 1, platform::writeStandardOutput},
    {"standard error", 2, platform::writeStandardError},
};

TEST(BrokenPipe, AWriteLeavesNoSignalAndTheMaskAsItWas) {
  for (const auto& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    const sigset_t before = currentMask();
    {
      BrokenDescriptor broken(stream.fd);
      stream.write("lost line\n");
      stream.write("another lost line\n");
    }
    EXPECT_FALSE(sigpipePending());
    EXPECT_TRUE(sameMask(currentMask(), before));
  }
}

TEST(BrokenPipe, ASignalPendingBeforeTheWriteStaysPending) {
  for (const auto& stream : kStreams) {
    SCOPED_TRACE(stream.name);
    sigset_t pipeSet, before;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &before);
    pthread_kill(pthread_self(), SIGPIPE);
    ASSERT_TRUE(sigpipePending());
    {
      BrokenDescriptor broken(stream.fd);
      stream.write("lost line\n");
    }
    EXPECT_TRUE(sigpipePending());
    const sigset_t blockedStill = currentMask();
    EXPECT_EQ(sigismember(&blockedStill, SIGPIPE), 1);
    const timespec noWait{0, 0};
    EXPECT_EQ(sigtimedwait(&pipeSet, nullptr, &noWait), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

}  // namespace
}  // namespace vkt::test
