#pragma once

#include <signal.h>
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

// "SIGSEGV" for 11; "signal 77" for a number without a name.
std::string signalName(int number);

// The signals vkt-run ends its tests on. They stay blocked except while the event loop waits
// in ppoll, so none can arrive between a check and the wait.
const sigset_t& endingSignals();
// Blocks the ending signals and SIGCHLD, and installs handlers that note which one came.
// Makes vkt-run the reaper of the processes its tests leave behind, so an ended helper does
// not stay a zombie that still counts as a member of the test's group.
void takeOverSignals();
// The ending signal that came since the start, or 0.
int receivedEndingSignal();

// A test executable started in a process group of its own, with its standard output and
// standard error on pipes of ours and its standard input shared with us. Ending the group
// reaches every process the test started that did not leave the group itself; a server that
// went to a session of its own (wineserver) is not ours to end.
class ChildProcess {
 public:
  // Starts argv[0] (a path; searched in PATH only when it has no slash) with the whole argv.
  // Throws std::runtime_error with the reason when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv);
  // Kills the group that is still there and reaps the child.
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
  // Sends a signal to every process of the test's group; false when none is left.
  bool signalGroup(int number);
  // Whether any process of the group is still there (the test itself, or what it started).
  // Once the test itself has been reaped, reaps what of its group has become vkt-run's.
  bool groupAlive();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace vkt::tools
