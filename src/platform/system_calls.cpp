/*
 * Hands out one process-wide table, built on first call; a replaced entry stays replaced.
 */
#include "platform/system_calls.h"

namespace vkt::platform {

SystemCalls& systemCalls() {
  static SystemCalls calls{defaultReadInstallPath, defaultOpenFile, defaultReadFile,
                           defaultCreateXmlDocument};
  return calls;
}

}  // namespace vkt::platform
