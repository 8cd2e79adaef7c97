/*
 * Builds the version texts from VKT_TOOLS_VERSION, one reusing the other.
 */
#include "tools/common/tool_version.h"

namespace vkt::tools {

std::string versionText(const std::string& tool) { return tool + " " + projectVersion(); }

std::string projectVersion() { return VKT_TOOLS_VERSION; }

}  // namespace vkt::tools
