#include "platform/process_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/system_calls.h"

namespace vkt::platform {
namespace {

std::atomic<bool> processEnding{false};
std::atomic<std::thread::id> endingThread{};
// Written by the thread that took the end before its exit() runs the exit handlers, read only
// by a later call of the same thread.
int endingCode = 0;

}  // namespace

bool takeProcessEnd(int exitCode) {
  if (processEnding.exchange(true)) {
    if (endingThread.load() == std::this_thread::get_id()) return false;
    waitForTheProcessToEnd();
  }
  endingThread.store(std::this_thread::get_id());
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
