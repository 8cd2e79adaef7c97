/*
 * Keeps the installation folder in an environment variable of this process, which children started
 * later inherit.
 */
#include <cstdlib>

#include "install_path.h"

namespace vkt::test {
namespace {

const char* const kVariable = "VKT_INSTALL_PATH";

void setValue(const std::optional<std::string>& value) {
  if (value) {
    setenv(kVariable, value->c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
}

}  // namespace

void setInstallPath(const std::optional<std::filesystem::path>& folder) {
  setValue(folder ? std::optional<std::string>(folder->native()) : std::nullopt);
}

ScopedInstallPath::ScopedInstallPath(const std::optional<std::filesystem::path>& folder) {
  // Copied before the change below, since setenv may invalidate getenv's pointer. A variable set
  // to empty text is remembered as empty, not as absent.
  if (const char* value = std::getenv(kVariable)) previous_ = value;
  setInstallPath(folder);
}

ScopedInstallPath::~ScopedInstallPath() { setValue(previous_); }

}  // namespace vkt::test
