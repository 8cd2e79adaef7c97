#include "platform/standard_streams.h"

#include <atomic>
#include <cstdio>

#include "platform/windows_include.h"

namespace vkt::platform {
namespace {

// Each stream's lines take turns on a lock of its own, held across the write and its flush;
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

void writeWhole(std::FILE* stream, std::string_view text) {
  // In text mode the runtime turns each line feed into CR LF.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void writeStandardOutput(std::string_view text) {
  const HeldTurn turn(outputTurn);
  if (!outputEnded.load(std::memory_order_relaxed)) writeWhole(stdout, text);
}

void writeStandardError(std::string_view text) {
  const HeldTurn turn(errorTurn);
  writeWhole(stderr, text);
}

bool endStandardOutput(std::string_view lastLine) {
  if (outputEnded.exchange(true)) {
    if (endingThread.load() == GetCurrentThreadId()) return false;
    for (;;) Sleep(INFINITE);
  }
  endingThread.store(GetCurrentThreadId());
  const HeldTurn turn(outputTurn);
  writeWhole(stdout, lastLine);
  return true;
}

}  // namespace vkt::platform
