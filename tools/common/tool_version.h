#pragma once

#include <string>

namespace vkt::tools {

// The project's version, as every tool prints it for --version: "vkt-run 1.0.0".
std::string versionLine(const std::string& tool);

}  // namespace vkt::tools
