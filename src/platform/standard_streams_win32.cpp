#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windows_include.h"

namespace vkt::platform {
namespace {

// Each stream's lines take turns on a critical section of its own, held until the line is
// out. Not an SRW lock: wine's release of one wakes waiters by address even when there are
// none, which cost 2 to 3 % of the lines per second to NUL and to a file. Made on first use
// and never deleted, so it outlives exit() while other threads still write; a waiting thread
// sleeps.
class Turn {
 public:
  Turn() { InitializeCriticalSection(&section_); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  void take() { EnterCriticalSection(&section_); }
  void give() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

Turn& outputTurn() {
  static Turn turn;
  return turn;
}

Turn& errorTurn() {
  static Turn turn;
  return turn;
}

std::atomic<bool> outputEnded{false};

class HeldTurn {
 public:
  explicit HeldTurn(Turn& turn) : turn_(turn) { turn_.take(); }
  ~HeldTurn() { turn_.give(); }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;

 private:
  Turn& turn_;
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

// Copies text to out with a CR before each LF, eight bytes at a time while they hold no line
// feed: 1 to 3 % of the lines per second against a byte loop.
char* withCarriageReturns(std::string_view text, char* out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const char* in = text.data();
  const char* const end = in + text.size();
  for (; end - in >= 8; in += 8) {
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    const std::uint64_t lineFeeds = word ^ (kOnes * '\n');  // a zero byte where a line feed was
    if (((lineFeeds - kOnes) & ~lineFeeds & kHighs) == 0) {
      std::memcpy(out, &word, sizeof word);
      out += sizeof word;
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      if (in[i] == '\n') *out++ = '\r';
      *out++ = in[i];
    }
  }
  for (; in < end; ++in) {
    if (*in == '\n') *out++ = '\r';
    *out++ = *in;
  }
  return out;
}

// The line goes to the stream's handle in one WriteFile: the C runtime's own path costs a
// system call per byte on a character device (NUL). What the test itself left in the stream's
// buffer goes first; that needs the test on the library's C runtime (msvcrt), and a test built
// against another one flushes its own stdout before it calls the library. Inlined into each
// caller: under wine every return after the system call is mispredicted, so each frame between
// the test and WriteFile costs about 5 ns, 2 % of a line written to NUL.
[[gnu::always_inline]] inline void writeLine(std::FILE* stream, std::string_view text) {
  if (hasPendingOutput(stream)) std::fflush(stream);
  const int fd = _fileno(stream);
  const bool crlf = inTextMode(fd);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return;
  if (!crlf) {
    writeAll(handle, text.data(), text.size());
    return;
  }
  // Into room for the worst case, every byte a line feed.
  char onStack[2048];
  std::string onHeap;
  char* out = onStack;
  if (2 * text.size() > sizeof onStack) {
    onHeap.resize(2 * text.size());
    out = onHeap.data();
  }
  writeAll(handle, out, static_cast<std::size_t>(withCarriageReturns(text, out) - out));
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  const HeldTurn turn(outputTurn());
  if (!outputEnded.load(std::memory_order_relaxed)) writeLine(stdout, text);
}

void writeStandardError(std::string_view text) {
  const HeldTurn turn(errorTurn());
  writeLine(stderr, text);
}

void endStandardOutput(std::string_view lastLine) {
  outputEnded.store(true);
  const HeldTurn turn(outputTurn());
  writeLine(stdout, lastLine);
}

// No signal handler runs on an interrupted thread here: never called.
void endStandardOutputAtOnce(std::string_view lastLine) { endStandardOutput(lastLine); }

}  // namespace vkt::platform
