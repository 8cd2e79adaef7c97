#include "platform/standard_streams.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>

namespace vkt::platform {
namespace {

// While the library writes, SIGPIPE is blocked on the writing thread, so a reader that went
// away makes the write fail with EPIPE instead of ending the test. A SIGPIPE that our write
// raised is taken back before the mask is restored; one that was pending already belongs to
// the test's own code and is left alone. The process's signal dispositions are never touched.
class SigpipeSuppressed {
 public:
  SigpipeSuppressed() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previousMask_);
    wasPending_ = pending();
  }
  ~SigpipeSuppressed() {
    if (!wasPending_ && pending()) {
      const timespec noWait{0, 0};
      sigtimedwait(&pipe_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  SigpipeSuppressed(const SigpipeSuppressed&) = delete;
  SigpipeSuppressed& operator=(const SigpipeSuppressed&) = delete;

 private:
  static bool pending() {
    sigset_t set;
    sigemptyset(&set);
    return sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
  }

  sigset_t pipe_;
  sigset_t previousMask_;
  bool wasPending_ = false;
};

void writeWhole(std::FILE* stream, std::string_view text) {
  const SigpipeSuppressed quiet;
  // The stream's own lock keeps the write and its flush together.
  flockfile(stream);
  fwrite_unlocked(text.data(), 1, text.size(), stream);
  fflush_unlocked(stream);
  funlockfile(stream);
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeWhole(stdout, text); }
void writeStandardError(std::string_view text) { writeWhole(stderr, text); }

}  // namespace vkt::platform
