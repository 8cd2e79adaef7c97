/*
 * Hands every caller the same mutable table, so a replaced entry takes effect everywhere.
 */
#include "platform/system_calls.h"

namespace vkt::platform {

SystemCalls& systemCalls() {
  // Built on first call; entries follow the struct's member order.
  static SystemCalls calls{defaultReadInstallPath, defaultOpenFile, defaultReadFile,
                           defaultCreateXmlDocument, defaultEndProcess};
  return calls;
}

}  // namespace vkt::platform
