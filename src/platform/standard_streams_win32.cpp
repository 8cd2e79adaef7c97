#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/windows_include.h"

namespace vkt::platform {
namespace {

// Each stream's lines take turns on a lock of its own, held until the line is out;
// constant-initialised with nothing to destroy, so it outlives exit() while other threads
// still write.
SRWLOCK outputTurn = SRWLOCK_INIT;
SRWLOCK errorTurn = SRWLOCK_INIT;
std::atomic<bool> outputEnded{false};
std::atomic<DWORD> endingThread{0};

class HeldTurn {
 public:
  explicit HeldTurn(SRWLOCK& turn) : turn_(turn) { AcquireSRWLockExclusive(&turn_); }
  ~HeldTurn() { ReleaseSRWLockExclusive(&turn_); }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;

 private:
  SRWLOCK& turn_;
};

// Whether the C runtime would turn each line feed into CR LF: text mode, unless the test
// switched the stream to binary. _setmode answers only by setting; text, the usual answer,
// is set, so only a binary stream needs its mode put back.
bool inTextMode(int fd) {
  const int mode = _setmode(fd, _O_TEXT);
  if (mode == -1 || mode == _O_TEXT) return mode == _O_TEXT;
  _setmode(fd, mode);
  return false;
}

// What the test left in the stream's buffer, looked at without the stream's lock: the test's
// bytes from another thread are not ordered against this line anyway.
bool hasPendingOutput(const std::FILE* stream) {
  return (stream->_flag & _IOWRT) != 0 && stream->_base != nullptr && stream->_ptr > stream->_base;
}

void writeAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;  // lost, the test goes on
    data += written;
    size -= written;
  }
}

// The line goes to the stream's handle in one WriteFile: the C runtime's own path costs a
// system call per byte on a character device (NUL). What the test itself left in the stream's
// buffer goes first; that needs the test on the library's C runtime (msvcrt), and a test built
// against another one flushes its own stdout before it calls the library.
void writeLine(std::FILE* stream, std::string_view text) {
  if (hasPendingOutput(stream)) std::fflush(stream);
  const int fd = _fileno(stream);
  const bool crlf = inTextMode(fd);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return;
  if (!crlf) {
    writeAll(handle, text.data(), text.size());
    return;
  }
  // One pass into room for the worst case, every byte a line feed: the C runtime's memchr and
  // memcpy, or a second pass, cost as much as the rest of the line's way out.
  char onStack[2048];
  std::string onHeap;
  char* out = onStack;
  if (2 * text.size() > sizeof onStack) {
    onHeap.resize(2 * text.size());
    out = onHeap.data();
  }
  char* end = out;
  for (const char c : text) {
    if (c == '\n') *end++ = '\r';
    *end++ = c;
  }
  const auto size = static_cast<std::size_t>(end - out);
  writeAll(handle, out, size);
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  const HeldTurn turn(outputTurn);
  if (!outputEnded.load(std::memory_order_relaxed)) writeLine(stdout, text);
}

void writeStandardError(std::string_view text) {
  const HeldTurn turn(errorTurn);
  writeLine(stderr, text);
}

bool endStandardOutput(std::string_view lastLine) {
  if (outputEnded.exchange(true)) {
    if (endingThread.load() == GetCurrentThreadId()) return false;
    for (;;) Sleep(INFINITE);
  }
  endingThread.store(GetCurrentThreadId());
  const HeldTurn turn(outputTurn);
  writeLine(stdout, lastLine);
  return true;
}

}  // namespace vkt::platform
