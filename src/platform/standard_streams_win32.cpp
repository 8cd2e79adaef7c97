#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/windows_include.h"

namespace vkt::platform {
namespace {

// Each stream's lines take turns on a critical section of its own, held until the line is
// out. Not an SRW lock: wine's release of one wakes waiters by address even when there are
// none, which costs lines per second to NUL and to a file. Made on first use and never
// deleted, so it outlives exit() while other threads still write; a waiting thread sleeps.
class StreamTurn {
 public:
  StreamTurn() { InitializeCriticalSection(&section_); }
  StreamTurn(const StreamTurn&) = delete;
  StreamTurn& operator=(const StreamTurn&) = delete;
  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

StreamTurn& outputTurn() {
  static StreamTurn turn;
  return turn;
}

StreamTurn& errorTurn() {
  static StreamTurn turn;
  return turn;
}

std::atomic<bool> outputEnded{false};

// The C stream's own lock, the one msvcrt's fwrite, printf and puts hold while they write. Taken
// through msvcrt.dll's own exports (every msvcrt.dll since Windows XP has both): MinGW links a
// _lock_file of its own instead, which takes another lock under wine and sets a flag in the
// FILE outside the real one. Found when the library loads, so that a line does not ask.
using StreamFunction = void(__cdecl*)(std::FILE*);
StreamFunction msvcrtExport(const char* name) {
  return reinterpret_cast<StreamFunction>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), name)));
}
const StreamFunction lockStream = msvcrtExport("_lock_file");
const StreamFunction unlockStream = msvcrtExport("_unlock_file");

class LockedStream {
 public:
  explicit LockedStream(std::FILE* stream) : stream_(stream) { lockStream(stream_); }
  ~LockedStream() { unlockStream(stream_); }
  LockedStream(const LockedStream&) = delete;
  LockedStream& operator=(const LockedStream&) = delete;

 private:
  std::FILE* stream_;
};

// Whether the C runtime would turn each line feed into CR LF: text mode, unless the test
// switched the stream to binary. _setmode answers only by setting; text, the usual answer,
// is set, so only a binary stream needs its mode put back. The caller holds the stream's
// lock, so that none of the test's writes through the stream runs in text mode meanwhile.
bool inTextMode(int fd) {
  const int mode = _setmode(fd, _O_TEXT);
  if (mode == -1 || mode == _O_TEXT) return mode == _O_TEXT;
  _setmode(fd, mode);
  return false;
}

// Whether the test left bytes in the stream's buffer, read from msvcrt's FILE under the
// stream's lock. No public call tells; an fflush for every line would, at the price of one
// more call into the C runtime per line.
bool hasPendingOutput(const std::FILE* stream) {
  return (stream->_flag & _IOWRT) != 0 && stream->_base != nullptr && stream->_ptr > stream->_base;
}

// What the test left in the stream's buffer goes out, and then the stream's mode is learned,
// both under the stream's lock. The line itself is written after the lock is given back: a
// full pipe that holds it up then holds up neither the test's buffered writes nor exit()'s
// flush, and a thread ended by the process's exit inside its write holds no lock that msvcrt
// takes when it closes its streams.
bool flushPendingAndAskTextMode(std::FILE* stream, int fd) {
  const LockedStream locked(stream);
  if (hasPendingOutput(stream)) std::fflush(stream);
  return inTextMode(fd);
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
// feed, which is faster than a byte loop.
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
// the test and WriteFile costs a noticeable part of a line written to NUL.
[[gnu::always_inline]] inline void writeLine(std::FILE* stream, std::string_view text) {
  const int fd = _fileno(stream);
  const bool crlf = flushPendingAndAskTextMode(stream, fd);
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
  const std::lock_guard<StreamTurn> turn(outputTurn());
  if (!outputEnded.load(std::memory_order_relaxed)) writeLine(stdout, text);
}

void writeStandardError(std::string_view text) {
  const std::lock_guard<StreamTurn> turn(errorTurn());
  writeLine(stderr, text);
}

void endStandardOutput(std::string_view lastLine) {
  outputEnded.store(true);
  const std::lock_guard<StreamTurn> turn(outputTurn());
  writeLine(stdout, lastLine);
}

// No signal handler runs on an interrupted thread here: never called.
void endStandardOutputAtOnce(std::string_view lastLine) { endStandardOutput(lastLine); }

}  // namespace vkt::platform
