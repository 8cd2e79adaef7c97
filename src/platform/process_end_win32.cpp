/*
 * Parks threads that lost the race to end the process.
 */
#include "platform/process_end.h"

#include "platform/windows_include.h"

namespace vkt::platform {

bool inSignalHandler() { return false; }

void waitForTheProcessToEnd() {
  for (;;) Sleep(INFINITE);
}

}  // namespace vkt::platform
