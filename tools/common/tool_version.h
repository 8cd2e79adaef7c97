#pragma once

#include <string>

namespace vkt::tools {

// The project's version as every tool prints it for --version, without a line end:
// "vkt-run 1.0.0".
std::string versionText(const std::string& tool);
// The project's version alone, "1.0.0", as reports record it.
std::string projectVersion();

}  // namespace vkt::tools
