/*
 * Ends the driver with a notice as soon as a script asks for a hold, so such a test cannot seem to
 * pass here.
 */
#include "holds.h"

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
// Needs no return value, because unavailable() never returns.
long threadId() { unavailable(); }
void runAfterLibraryTeardown(std::function<void()>) { unavailable(); }
void limitMemoryGrowth(int) { unavailable(); }
