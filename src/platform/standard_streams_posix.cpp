#include "platform/standard_streams.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vkt::platform {
namespace {

// A reader that went away must not end the test through SIGPIPE, but a system call per line
// costs as much as the write itself, so the signal mask is left alone. Instead, where
// SIGPIPE would end the process (its disposition is the default), the first write installs a
// handler that drops the signals the library's own writes raise (the write then fails with
// EPIPE and is ignored) and gives every other SIGPIPE its default effect. A disposition that
// the test chose itself, ignore or a handler of its own, is left as it is: it already keeps
// the process alive. The flag is in static TLS so that the handler may read it safely.
thread_local volatile sig_atomic_t libraryWriteInProgress __attribute__((tls_model("initial-exec"))) = 0;

void onSigpipe(int signal) {
  if (libraryWriteInProgress) return;
  // Not ours: end the process as the default disposition would. The signal stays blocked
  // until the handler returns, and is then delivered under the default.
  const int savedErrno = errno;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  errno = savedErrno;
}

bool takeOverDefaultSigpipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction ours {};
  ours.sa_handler = onSigpipe;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART | SA_ONSTACK;
  // The handler must outlive any unloading of the shared library that holds it. (Linked into
  // an executable, the lookup may fail; nothing is unloaded then.)
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&onSigpipe), &self) != 0 && self.dli_fname != nullptr) {
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return sigaction(SIGPIPE, &ours, nullptr) == 0;
}

// Every line of a stream is written under that stream's own lock, held until the last byte
// is out, across partial writes and waits. Only a pipe keeps a write of up to PIPE_BUF bytes
// whole against other writers; on a socket a write that waits for room lets another thread's
// bytes in, and telling the kinds apart would cost a system call per line (the descriptor can
// be replaced by dup2 at any time). When the descriptor takes the line at once, the lock costs
// two uncontended atomic operations; under contention it spins briefly, as the kernel's own
// pipe lock does, and then sleeps, so a writer held up by a full descriptor never keeps
// another thread busy. The objects are constant-initialised and have nothing to destroy, so
// they outlive exit() while other threads still write.
struct StreamTurn {
  pthread_mutex_t lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};
StreamTurn outputTurn;
StreamTurn errorTurn;
// Set once the last line of standard output has begun; read under outputTurn.
std::atomic<bool> outputEnded{false};
thread_local bool endedOutputHere __attribute__((tls_model("initial-exec"))) = false;

class HeldTurn {
 public:
  explicit HeldTurn(StreamTurn& turn) : turn_(turn) { pthread_mutex_lock(&turn_.lock); }
  ~HeldTurn() { pthread_mutex_unlock(&turn_.lock); }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;

 private:
  StreamTurn& turn_;
};

// Sleeps until the descriptor can take more bytes (a stdout with O_NONBLOCK, full). A
// descriptor that failed also counts as ready: the next write reports its error.
void waitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitUntilWritable(fd);
    } else if (written == 0 || errno != EINTR) {
      return;  // a closed or broken pipe: the line is lost, the test goes on
    }
  }
}

// What the test itself left in the stream's buffer goes first; the line is then written
// straight to the descriptor: a copy into the buffer and a flush of it would add nothing but
// work. The flush counts as the library's write, so that a reader gone away does not end the
// test by SIGPIPE there either.
void writeLine(std::FILE* stream, std::string_view text) {
  libraryWriteInProgress = 1;
  flockfile(stream);
  if (__fpending(stream) > 0) fflush_unlocked(stream);
  const int fd = fileno_unlocked(stream);
  funlockfile(stream);
  writeAll(fd, text);
  libraryWriteInProgress = 0;
}

void takeOverSigpipeOnce() {
  static const bool sigpipeTakenOver = takeOverDefaultSigpipe();
  (void)sigpipeTakenOver;
}

// The descriptors 0 to 2 that are closed when the library is loaded are opened on /dev/null:
// otherwise the test's own next file would get descriptor 1 and the library's lines with it.
__attribute__((constructor)) void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  takeOverSigpipeOnce();
  const HeldTurn turn(outputTurn);
  if (!outputEnded.load(std::memory_order_relaxed)) writeLine(stdout, text);
}

void writeStandardError(std::string_view text) {
  takeOverSigpipeOnce();
  const HeldTurn turn(errorTurn);
  writeLine(stderr, text);
}

bool endStandardOutput(std::string_view lastLine) {
  if (outputEnded.exchange(true)) {
    if (endedOutputHere) return false;
    for (;;) pause();
  }
  endedOutputHere = true;
  takeOverSigpipeOnce();
  const HeldTurn turn(outputTurn);
  writeLine(stdout, lastLine);
  return true;
}

}  // namespace vkt::platform
