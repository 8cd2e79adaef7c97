#include "platform/system_calls.h"

namespace vkt::platform {

SystemCalls& systemCalls() {
  static SystemCalls calls{platformReadInstallPath, platformOpenFile, platformReadFile,
                           platformCreateXmlDocument};
  return calls;
}

}  // namespace vkt::platform
