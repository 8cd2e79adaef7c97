/*
 * Starts each test as the leader of its own process group and follows it until it is reaped, while
 * ending signals are only noted for the caller to act on. The constructor undoes for the child the
 * signal setup that takeOverSignals makes for this process. poll reaps the child and keeps its
 * status; groupAlive and the destructor look at that status to know whether the child itself has
 * still to be waited for.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vkt::tools {
namespace {

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

volatile std::sig_atomic_t gEndingSignal = 0;

void noteEndingSignal(int number) {
  // The first signal wins: SIGINT followed by SIGTERM stays SIGINT.
  if (gEndingSignal == 0) gEndingSignal = number;
}

// Only there to make ppoll return when a child ends.
void noteChild(int) {}

// Pipe ends that close themselves on every way out of the constructor.
struct Pipe {
  // Stays -1 until pipe2 fills it, so a failure of the second pipe closes just the first.
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int end : fd)
      if (end >= 0) close(end);
  }
  int release(int end) {
    const int kept = fd[end];
    fd[end] = -1;
    return kept;
  }
};

}  // namespace

std::string signalName(int number) {
  // Gives the name without its prefix, such as SEGV for 11, and null for an unknown number.
  const char* abbreviation = sigabbrev_np(number);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(number);
}

const sigset_t& endingSignals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    return s;
  }();
  return set;
}

void takeOverSignals() {
  sigset_t blocked = endingSignals();
  sigaddset(&blocked, SIGCHLD);
  // Blocking comes before the handlers are installed, so a signal arriving in between stays
  // pending instead of ending the process.
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  struct sigaction ending {};
  ending.sa_handler = noteEndingSignal;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &ending, nullptr);
  struct sigaction child {};
  child.sa_handler = noteChild;
  sigaction(SIGCHLD, &child, nullptr);
  // Writing to a pipe without a reader then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int receivedEndingSignal() { return gEndingSignal; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("no program to start");
  Pipe out, err;
  // Close-on-exec keeps these ends out of other children, where a stray write end would hold back
  // end of file. The copies made by dup2 on 1 and 2 do not carry the flag.
  if (pipe2(out.fd, O_CLOEXEC) != 0 || pipe2(err.fd, O_CLOEXEC) != 0)
    throw std::runtime_error(systemError("pipe", errno));

  // posix_spawn takes non-const pointers; they point into this copy, which must stay unchanged
  // until the call.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The test gets the signal dispositions and mask a shell would give it, not ours.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE in particular has to be reset.
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 means the child's own pid, which is why kill(-pid_) reaches the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const bool searched = argv[0].find('/') == std::string::npos;
  const int error = searched ? posix_spawnp(&pid_, pointers[0], &actions, &attributes, pointers.data(), environ)
                             : posix_spawn(&pid_, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error(systemError(argv[0], error));
  }
  // Only the read ends are kept. The write ends close when the constructor returns, so end of file
  // comes once the test and its helpers have closed theirs.
  outFd_ = out.release(0);
  errFd_ = err.release(0);
  // Affects the read end only; the test's own writes still block on a full pipe.
  fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
  fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  closeOutput();
  closeError();
  if (pid_ <= 0) return;
  // Killing comes before waiting, or waitpid could block on a running test. Helpers are killed
  // even when the test was already reaped.
  kill(-pid_, SIGKILL);
  if (!status_) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void ChildProcess::closeOutput() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

void ChildProcess::closeError() {
  if (errFd_ >= 0) close(errFd_);
  errFd_ = -1;
}

std::optional<ExitStatus> ChildProcess::poll() {
  // A reaped pid must not be waited for again, so the stored status answers from then on.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    ExitStatus result;
    result.exited = WIFEXITED(status);
    // exit(3) gives exited with code 3; death by SIGKILL gives not exited with code 9.
    result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    status_ = result;
  }
  return status_;
}

// The group keeps the test's process id as its id while any member lives, even after the
// test itself has been reaped, so the id cannot name another group meanwhile.
bool ChildProcess::signalGroup(int number) { return pid_ > 0 && kill(-pid_, number) == 0; }

bool ChildProcess::groupAlive() {
  if (pid_ <= 0) return false;
  // Waiting for the group earlier could reap the test itself here and lose its status.
  if (status_) {
    int status;
    while (waitpid(-pid_, &status, WNOHANG) > 0) {
    }
  }
  // Signal 0 sends nothing and only checks that a member exists; zombies count, hence the reaping
  // first.
  return kill(-pid_, 0) == 0;
}

}  // namespace vkt::tools
