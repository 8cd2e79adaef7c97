#include "platform/standard_streams.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/single_threaded.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vkt::platform {
namespace {

// A reader that went away (SIGPIPE), or a file that reached the size limit (SIGXFSZ), must not
// end the test, but a system call per line costs as much as the write itself, so the signal
// mask is left alone. Instead, where such a signal would end the process (its disposition is
// the default), the first write installs a handler that drops the signals the library's own
// writes raise (the write then fails with EPIPE or EFBIG, and the line is lost as the
// descriptor decides) and gives every other one its default effect. A disposition that the
// test chose itself, ignore or a handler of its own, is left as it is: it already keeps the
// process alive. The flag is in static TLS so that the handler may read it safely.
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

bool takeOverDefault(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return false;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
  struct sigaction ours {};
  ours.sa_handler = onWriteSignal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART | SA_ONSTACK;
  // The handler must outlive any unloading of the shared library that holds it. (Linked into
  // an executable, the lookup may fail; nothing is unloaded then.)
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&onWriteSignal), &self) != 0 && self.dli_fname != nullptr) {
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return sigaction(signal, &ours, nullptr) == 0;
}

void futexWait(std::atomic<unsigned>& word, unsigned expected) {
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void futexWakeOne(std::atomic<unsigned>& word) {
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
// About as long as a few writes to a pipe take: whoever waits longer than that is waiting for
// the descriptor, and sleeps.
constexpr int kSpins = 500;

// How the lines of one stream take turns. A line is written under the stream's lock, held
// until its last byte is out, across partial writes and waits: only a pipe keeps a write of
// up to PIPE_BUF bytes whole against other writers, while on a socket a write that waits for
// room lets another thread's bytes in. Uncontended, the lock costs two atomic operations and
// the line one write call. A writer that finds the lock taken asks what the descriptor is
// (on contention only, so a dup2 between lines is seen): on a pipe or FIFO a short line goes
// out beside the holder's, as raw writes from many threads would, since the kernel keeps each
// whole; a holder whose line can be split (longer than PIPE_BUF, or the last line) first
// stops new side-by-side lines and waits for those in flight. Every wait spins briefly, as the
// kernel's own pipe lock does, and then sleeps, so a writer held up by a full descriptor never
// keeps another thread busy. The objects are constant-initialised and have nothing to
// destroy, so they outlive exit() while other threads still write.
class StreamTurn {
 public:
  bool tryLock() {
    unsigned expected = kFree;
    return lock_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
  }
  void lock() {
    for (int spin = 0; spin < kSpins; ++spin) {
      if (lock_.load(std::memory_order_relaxed) == kFree && tryLock()) return;
      pauseBriefly();
    }
    while (lock_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) futexWait(lock_, kHeldWithSleepers);
  }
  void unlock() {
    if (lock_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) futexWakeOne(lock_);
  }

  // A short line beside the holder's; false when the holder has closed the way.
  bool enterBeside() {
    if (beside_.fetch_add(kOneBeside, std::memory_order_acquire) & kClosed) {
      leaveBeside();
      return false;
    }
    return true;
  }
  void leaveBeside() {
    const unsigned before = beside_.fetch_sub(kOneBeside, std::memory_order_release);
    if ((before & kWaiting) && before / kOneBeside == 1) futexWakeOne(beside_);
  }
  // Called by the holder: no new line beside, and every one in flight finished.
  void closeBeside() {
    unsigned now = beside_.fetch_or(kClosed, std::memory_order_acquire) | kClosed;
    for (int spin = 0; now / kOneBeside != 0 && spin < kSpins; ++spin) {
      pauseBriefly();
      now = beside_.load(std::memory_order_acquire);
    }
    while (now / kOneBeside != 0) {
      now = beside_.fetch_or(kWaiting, std::memory_order_acquire) | kWaiting;
      if (now / kOneBeside != 0) futexWait(beside_, now);
      now = beside_.load(std::memory_order_acquire);
    }
  }
  void openBeside() { beside_.fetch_and(~(kClosed | kWaiting), std::memory_order_release); }

 private:
  static constexpr unsigned kFree = 0, kHeld = 1, kHeldWithSleepers = 2;
  static constexpr unsigned kClosed = 1, kWaiting = 2, kOneBeside = 4;
  std::atomic<unsigned> lock_{kFree};
  std::atomic<unsigned> beside_{0};
};
StreamTurn outputTurn;
StreamTurn errorTurn;
// Set once the last line of standard output has begun.
std::atomic<bool> outputEnded{false};
thread_local bool endedOutputHere __attribute__((tls_model("initial-exec"))) = false;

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

// Writes a line of up to PIPE_BUF bytes to a pipe, which takes it whole or not at all; false
// when it did not (EAGAIN: full, and O_NONBLOCK set).
bool writeBeside(int fd, std::string_view text) {
  for (;;) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // The descriptor replaced since it was asked: the rest follows.
    if (written > 0 && static_cast<size_t>(written) < text.size()) writeAll(fd, text.substr(static_cast<size_t>(written)));
    return true;
  }
}

bool isPipe(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

enum class Line { Any, Last };

// The stream's descriptor and whether the test left bytes in its buffer, read from glibc's
// FILE fields as its own getc and putc macros do: through fileno and __fpending they were two
// calls a line. The descriptor is set when the stream is opened, so no lock is needed; a
// wide-oriented stream keeps its bytes elsewhere and is asked.
int descriptorOf(std::FILE* stream) { return stream->_fileno; }
bool holdsBytes(std::FILE* stream) {
  return stream->_IO_write_ptr != stream->_IO_write_base || (stream->_mode > 0 && __fpending(stream) > 0);
}

// Any line while another holds the turn, a line that may be split and the last line. Kept out
// of writeLine, so that the usual case does not pay for this one's registers and stack.
[[gnu::noinline]] void writeLineTakingTurns(StreamTurn& turn, std::FILE* stream, std::string_view text, Line kind,
                                            bool held) {
  const int fd = descriptorOf(stream);
  // A line beside another goes out only when the test left nothing in the stream's buffer.
  if (!held && kind == Line::Any && text.size() <= PIPE_BUF && !holdsBytes(stream) && isPipe(fd) &&
      turn.enterBeside()) {
    const bool out = (stream == stdout && outputEnded.load()) || writeBeside(fd, text);
    turn.leaveBeside();
    if (out) return;
    // A full pipe with O_NONBLOCK set: waited for under the lock, by one writer at a
    // time, so that the others sleep instead of all waking at each read.
  }
  if (!held) turn.lock();
  const bool mayBeSplit = kind == Line::Last || text.size() > PIPE_BUF;
  if (mayBeSplit) turn.closeBeside();
  if (kind == Line::Last || !(stream == stdout && outputEnded.load(std::memory_order_relaxed))) {
    // Looked at without the stream's lock first: the test's bytes from another thread are not
    // ordered against this line anyway, and the lock would cost as much as the rest.
    if (holdsBytes(stream)) fflush(stream);
    writeAll(fd, text);
  }
  if (mayBeSplit) turn.openBeside();
  turn.unlock();
}

// What the test itself left in the stream's buffer goes first; the line is then written
// straight to the descriptor: a copy into the buffer and a flush of it would add nothing but
// work. The flush counts as the library's write, so that a reader gone away or a full file
// does not end the test by its signal there either.
[[gnu::always_inline]] inline void writeWhole(std::FILE* stream, std::string_view text) {
  if (stream == stdout && outputEnded.load(std::memory_order_relaxed)) return;
  if (holdsBytes(stream)) fflush(stream);
  const int fd = descriptorOf(stream);
  const ssize_t written = write(fd, text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    writeAll(fd, written > 0 ? text.substr(static_cast<size_t>(written)) : text);
  }
}

// The usual case, a line that no other thread's line can get into the middle of, is kept to a
// few steps and one write call. A process of one thread has no one to take turns with, and
// skips the lock's two atomic operations: glibc clears its flag before a second thread
// starts, and never sets it again.
void writeLine(StreamTurn& turn, std::FILE* stream, std::string_view text, Line kind) {
  libraryWriteInProgress = 1;
  if (kind == Line::Any && text.size() <= PIPE_BUF && __libc_single_threaded) {
    writeWhole(stream, text);
  } else if (const bool held = turn.tryLock(); held && kind == Line::Any && text.size() <= PIPE_BUF) {
    writeWhole(stream, text);
    turn.unlock();
  } else {
    writeLineTakingTurns(turn, stream, text, kind, held);
  }
  libraryWriteInProgress = 0;
}

// Looked at before every line: a flag, with the once-only work out of line.
std::atomic<bool> writeSignalsLookedAt{false};
[[gnu::noinline]] void takeOverWriteSignals() {
  static const bool takenOver[] = {takeOverDefault(SIGPIPE), takeOverDefault(SIGXFSZ)};
  (void)takenOver;
  writeSignalsLookedAt.store(true, std::memory_order_release);
}
void takeOverWriteSignalsOnce() {
  if (!writeSignalsLookedAt.load(std::memory_order_acquire)) takeOverWriteSignals();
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
  takeOverWriteSignalsOnce();
  writeLine(outputTurn, stdout, text, Line::Any);
}

void writeStandardError(std::string_view text) {
  takeOverWriteSignalsOnce();
  writeLine(errorTurn, stderr, text, Line::Any);
}

bool endStandardOutput(std::string_view lastLine) {
  if (outputEnded.exchange(true)) {
    if (endedOutputHere) return false;
    for (;;) pause();
  }
  endedOutputHere = true;
  takeOverWriteSignalsOnce();
  writeLine(outputTurn, stdout, lastLine, Line::Last);
  return true;
}

}  // namespace vkt::platform
