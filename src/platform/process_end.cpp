#include "platform/process_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/system_calls.h"

namespace vkt::platform {
namespace {

// The thread that took the end, set in one step, so that a signal handler on that thread finds
// it set however soon it comes.
std::atomic<std::thread::id> endingThread{};
// Written by the thread that took the end before its exit() runs the exit handlers, read only
// by a later call of the same thread.
int endingCode = 0;

}  // namespace

bool takeProcessEnd(int exitCode) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id first{};
  if (!endingThread.compare_exchange_strong(first, self)) {
    if (first == self) return false;
    waitForTheProcessToEnd();
  }
  endingCode = exitCode;
  return true;
}

void exitProcess(int exitCode) {
  systemCalls().endProcess(exitCode);
  // Only a test's stand-in for exit() could return; the process still ends as asked.
  std::_Exit(exitCode);
}

void endAgain(bool fromSignalHandler) {
  if (!fromSignalHandler) std::fflush(nullptr);
  std::_Exit(endingCode);
}

void endProcess(int exitCode) {
  if (!takeProcessEnd(exitCode)) endAgain(false);
  exitProcess(exitCode);
}

void defaultEndProcess(int exitCode) { std::exit(exitCode); }

}  // namespace vkt::platform
