#include "holds.h"

#include "platform/windows_include.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void unavailable() {
  std::fputs("driver: holds need POSIX\n", stderr);
  std::exit(121);
}

}  // namespace

void holdStandardError() { unavailable(); }
void waitUntilWritingStandardError(long) { unavailable(); }
void releaseStandardError(const std::function<void()>&) { unavailable(); }
void waitUntilAThreadWrites(int) { unavailable(); }
// No way to see a thread's wait here: the caller's order holds without it, only less of the
// wait is covered.
void waitUntilAsleep(long) {}
void waitUntilWaitingOnTheLibrary(long) { unavailable(); }
long threadId() { return static_cast<long>(GetCurrentThreadId()); }
void runAfterLibraryTeardown(std::function<void()>) { unavailable(); }
void limitMemoryGrowth(int) { unavailable(); }
void onSignal(int, void (*)(int)) { unavailable(); }
void alarmEvery(int, void (*)(int)) { unavailable(); }
void letAlarmsIn() { unavailable(); }
void signalOtherThreadsAndWait(int) { unavailable(); }
void signalAThreadWritingAndWait(int, int) { unavailable(); }
