// Where the setting is read from differs by platform; every caller reaches it through the
// table, so that a test can stand in for it.
#include "platform/registry.h"
#include "platform/system_calls.h"

namespace vkt::platform {

std::optional<std::filesystem::path> readInstallPath() { return systemCalls().readInstallPath(); }

}  // namespace vkt::platform
