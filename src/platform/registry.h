#pragma once

#include <filesystem>
#include <optional>

namespace vkt::platform {

// The installation folder named by the machine-wide setting InstallPath: on Windows the value
// InstallPath under HKEY_LOCAL_MACHINE\SOFTWARE\VKT CoreProviders, read in the process's own
// registry view; elsewhere the environment variable VKT_INSTALL_PATH stands in for it.
// Nothing when the setting is absent or cannot be read; never fails.
std::optional<std::filesystem::path> readInstallPath();

}  // namespace vkt::platform
