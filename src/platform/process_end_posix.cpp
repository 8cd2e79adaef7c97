#include "platform/process_end.h"

#include <signal.h>
#include <unistd.h>

#include "platform/library_write_posix.h"

namespace vkt::platform {
namespace {

bool runsAHandler(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN && action.sa_handler != onWriteSignal;
}

}  // namespace

// One look at the mask, and one sigaction for each signal it blocks. A thread that blocks a
// handled signal on purpose (to leave it to another thread) is taken for one in a handler;
// a handler installed with SA_NODEFER, on a thread outside the library's writes, is not seen.
bool inSignalHandler() {
  if (libraryWriteInProgress) return true;
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigismember(&blocked, signal) != 1 || sigaction(signal, nullptr, &action) != 0) continue;
    if (runsAHandler(action) && (action.sa_flags & SA_NODEFER) == 0) return true;
  }
  return false;
}

void waitForTheProcessToEnd() {
  for (;;) pause();
}

}  // namespace vkt::platform
