#include "platform/standard_streams.h"

#include <dlfcn.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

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

// A line of up to PIPE_BUF bytes is written by one call, which the kernel keeps whole against
// every other writer (pipes by their own rule, files and terminals by their locks), so such
// lines go out side by side: each only counts itself in flight. A longer line can be split
// by the kernel and has the descriptor to itself: it raises the flag, which keeps new short
// lines waiting on its mutex, and waits until the short lines in flight are out.
constexpr unsigned kLongLine = 1;    // the flag, in the lowest bit
constexpr unsigned kShortLine = 2;   // one short line in flight
std::atomic<unsigned> linesInFlight{0};
std::mutex longLineTurn;

void writeAll(int fd, std::string_view text);

void writeShortLine(int fd, std::string_view text) {
  while (linesInFlight.fetch_add(kShortLine, std::memory_order_acquire) & kLongLine) {
    linesInFlight.fetch_sub(kShortLine, std::memory_order_release);
    const std::lock_guard<std::mutex> waitForIt(longLineTurn);
  }
  writeAll(fd, text);
  linesInFlight.fetch_sub(kShortLine, std::memory_order_release);
}

void writeLongLine(int fd, std::string_view text) {
  const std::lock_guard<std::mutex> turn(longLineTurn);
  linesInFlight.fetch_or(kLongLine, std::memory_order_acquire);
  while (linesInFlight.load(std::memory_order_acquire) != kLongLine) sched_yield();
  writeAll(fd, text);
  linesInFlight.fetch_and(~kLongLine, std::memory_order_release);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed or broken pipe: the line is lost, the test goes on
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// What the test itself left in the stream's buffer goes first; the line is then written
// straight to the descriptor: a copy into the buffer and a flush of it would add nothing but
// work, and holding the stream's lock during the write would make every other writer sleep.
void writeWhole(std::FILE* stream, std::string_view text) {
  static const bool sigpipeTakenOver = takeOverDefaultSigpipe();
  (void)sigpipeTakenOver;
  flockfile(stream);
  if (__fpending(stream) > 0) fflush_unlocked(stream);
  const int fd = fileno_unlocked(stream);
  funlockfile(stream);
  libraryWriteInProgress = 1;
  if (text.size() <= PIPE_BUF) writeShortLine(fd, text);
  else writeLongLine(fd, text);
  libraryWriteInProgress = 0;
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeWhole(stdout, text); }
void writeStandardError(std::string_view text) { writeWhole(stderr, text); }

}  // namespace vkt::platform
