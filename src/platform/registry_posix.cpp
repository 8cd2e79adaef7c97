#include "platform/system_calls.h"

#include <cstdlib>

namespace vkt::platform {

// No registry here: the environment variable plays the value, unset meaning no value.
std::optional<std::filesystem::path> defaultReadInstallPath() {
  const char* value = std::getenv("VKT_INSTALL_PATH");
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace vkt::platform
