#include "platform/standard_streams.h"

#include "platform/c_stream.h"
#include "platform/library_write_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace vkt::platform {
namespace {

// A reader that went away (SIGPIPE), or a file that reached the size limit (SIGXFSZ), must not
// end the test, but a system call per line costs as much as the write itself, so the signal
// mask is left alone. Instead, where such a signal would end the process (its disposition is
// the default), the first write installs a handler that drops the signals the library's own
// writes raise (the write then fails with EPIPE or EFBIG, and the line is lost as the
// descriptor decides) and gives every other one its default effect. A disposition that the
// test chose itself, ignore or a handler of its own, is left as it is: it already keeps the
// process alive.
bool takeOverDefault(int signal);

}  // namespace

thread_local volatile sig_atomic_t libraryWriteInProgress __attribute__((tls_model("initial-exec"))) = 0;

void onWriteSignal(int signal) {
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

namespace {

bool takeOverDefault(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction ours {};
  ours.sa_handler = onWriteSignal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART | SA_ONSTACK;
  // The handler outlives any unloading of the shared library that holds it: the library is
  // linked never to be unloaded (-z nodelete), so this first write, which may come from a
  // signal handler, makes no call that is unsafe there.
  return sigaction(signal, &ours, nullptr) == 0;
}

// How the lines of one stream take turns. A line is written under the stream's turn, held
// until its last byte is out, across partial writes and waits for a full descriptor: only a
// pipe keeps a write of up to PIPE_BUF bytes whole against other writers, while on a socket a
// write that waits for room lets another thread's bytes in. A writer that finds the turn
// taken asks what the descriptor is (on contention only, so that a dup2 between lines is
// seen): on a pipe a short line then shares the turn with others of its kind, as raw writes
// from many threads would go, since the kernel keeps each whole; any other line waits for the
// whole turn, and while one waits no new line shares it, so that the lines in flight drain.
// Constant-initialised with nothing to destroy, so it outlives exit() while other threads
// still write.
class StreamTurn {
 public:
  bool tryLock() { return lines_.try_lock(); }
  void lock() {
    waitingForAll_.fetch_add(1);
    lines_.lock();
    waitingForAll_.fetch_sub(1);
  }
  void unlock() { lines_.unlock(); }

  // A short line on a pipe beside others; false when a line waits for the whole turn.
  bool lockBeside() {
    if (waitingForAll_.load() != 0) return false;
    lines_.lock_shared();
    return true;
  }
  void unlockBeside() { lines_.unlock_shared(); }

 private:
  std::shared_mutex lines_;
  std::atomic<int> waitingForAll_{0};
};
StreamTurn outputTurn;
StreamTurn errorTurn;
// Set once the last line of standard output has begun.
std::atomic<bool> outputEnded{false};

// Sleeps until the descriptor can take more bytes (a stdout with O_NONBLOCK, full). A
// descriptor that failed also counts as ready: the next write reports its error.
void waitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Inlined into each caller: each frame between the test and the write call costs a
// mispredicted return after the system call.
[[gnu::always_inline]] inline void writeAll(int fd, std::string_view text) {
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

bool isPipe(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// What the test itself left in the stream's buffer goes out first, under the stream's own
// lock, so that no writer of the test's is raced and its bytes precede the line; the line
// itself is then written straight to the descriptor, which this returns: a copy into the
// buffer and a flush of it would add nothing but work. A process of one thread has no writer
// to race, and skips the lock.
int descriptorAfterPendingOutput(std::FILE* stream, bool alone = false) {
  if (!alone) flockfile(stream);
  if (hasPendingOutput(stream)) std::fflush(stream);
  const int fd = fileno(stream);
  if (!alone) funlockfile(stream);
  return fd;
}

bool outputHasEnded(std::FILE* stream) { return stream == stdout && outputEnded.load(std::memory_order_relaxed); }

// A line while another holds the turn. Kept out of writeLine, so that the usual case does not
// pay for this one's registers and stack.
[[gnu::noinline]] void writeLineTakingTurns(StreamTurn& turn, std::FILE* stream, std::string_view text) {
  const int fd = descriptorAfterPendingOutput(stream);
  if (text.size() <= PIPE_BUF && isPipe(fd) && turn.lockBeside()) {
    if (!outputHasEnded(stream)) writeAll(fd, text);
    turn.unlockBeside();
    return;
  }
  const std::lock_guard<StreamTurn> held(turn);
  if (!outputHasEnded(stream)) writeAll(descriptorAfterPendingOutput(stream), text);
}

// Looked at before every line: a flag, with the once-only work out of line. Its guard is a
// lock: the thread has set libraryWriteInProgress first, so that a signal handler that
// interrupts it there does not wait for it.
std::atomic<bool> writeSignalsLookedAt{false};
[[gnu::noinline]] void takeOverWriteSignals() {
  static const bool takenOver[] = {takeOverDefault(SIGPIPE), takeOverDefault(SIGXFSZ)};
  (void)takenOver;
  writeSignalsLookedAt.store(true, std::memory_order_release);
}
void takeOverWriteSignalsOnce() {
  if (!writeSignalsLookedAt.load(std::memory_order_acquire)) takeOverWriteSignals();
}

// The flag is set before the thread asks for the turn, so that a call from a signal handler
// that interrupted this thread anywhere on the way, even inside a lock's own code, sees it:
// that call would wait for this thread, which cannot go on until the handler returns, so its
// line is dropped instead. The flush counts as the library's write too, so that a reader gone
// away or a full file does not end the test by its signal there either. A process that has
// only ever had one thread has no one to take turns with.
void writeLine(StreamTurn& turn, std::FILE* stream, std::string_view text) {
  if (libraryWriteInProgress) return;
  libraryWriteInProgress = 1;
  takeOverWriteSignalsOnce();
  if (singleThreaded()) {
    if (!outputHasEnded(stream)) writeAll(descriptorAfterPendingOutput(stream, true), text);
  } else if (turn.tryLock()) {
    if (!outputHasEnded(stream)) writeAll(descriptorAfterPendingOutput(stream), text);
    turn.unlock();
  } else {
    writeLineTakingTurns(turn, stream, text);
  }
  libraryWriteInProgress = 0;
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
  writeLine(outputTurn, stdout, text);
}

void writeStandardError(std::string_view text) {
  writeLine(errorTurn, stderr, text);
}

void endStandardOutput(std::string_view lastLine) {
  outputEnded.store(true);
  libraryWriteInProgress = 1;
  takeOverWriteSignalsOnce();
  const std::lock_guard<StreamTurn> held(outputTurn);
  writeAll(descriptorAfterPendingOutput(stdout), lastLine);
  libraryWriteInProgress = 0;
}

// Only what is safe in a signal handler: no wait for a lock, no flush of the C stream (its
// bytes are lost, as _exit loses them), one write the descriptor takes at once. The turn, once
// taken, is never given back: nothing follows the last line.
void endStandardOutputAtOnce(std::string_view lastLine) {
  outputEnded.store(true);
  if (libraryWriteInProgress || !outputTurn.tryLock()) return;
  libraryWriteInProgress = 1;
  pollfd ready{fileno(stdout), POLLOUT, 0};
  if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
    while (write(ready.fd, lastLine.data(), lastLine.size()) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace vkt::platform
