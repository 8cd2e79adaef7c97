#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vkt::tools {

// How a child ended, as waitpid reports it.
struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise by a signal
  int code = 0;         // exit code, or the signal number
  // The shell's convention: the exit code, or 128 plus the signal number.
  int conventional() const { return exited ? code : 128 + code; }
};

// A test executable started with its standard output and standard error on pipes of ours and
// its standard input shared with us.
class ChildProcess {
 public:
  // Starts argv[0] (searched in PATH when it has no slash) with the whole argv. Throws
  // std::runtime_error with the reason when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Non-blocking read ends; -1 once closed.
  int outputFd() const { return outFd_; }
  int errorFd() const { return errFd_; }
  void closeOutput();
  void closeError();

  // The exit status once the child has ended; never blocks.
  std::optional<ExitStatus> poll();
  // Sends a signal to the child's own process id.
  void signal(int number);

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace vkt::tools
