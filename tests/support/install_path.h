#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vkt::test {

// Sets the installation folder that the library reads (the registry value InstallPath on
// Windows, the environment variable VKT_INSTALL_PATH elsewhere) for as long as the object
// lives, then puts back what was there before. Nothing means: no value at all. Processes
// started meanwhile see the setting.
class ScopedInstallPath {
 public:
  explicit ScopedInstallPath(const std::optional<std::filesystem::path>& folder);
  ~ScopedInstallPath();
  ScopedInstallPath(const ScopedInstallPath&) = delete;
  ScopedInstallPath& operator=(const ScopedInstallPath&) = delete;

 private:
  std::optional<std::filesystem::path::string_type> previous_;
};

// Sets the value, or removes it for nothing.
void setInstallPath(const std::optional<std::filesystem::path>& folder);

}  // namespace vkt::test
