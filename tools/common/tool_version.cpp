#include "tool_version.h"

namespace vkt::tools {

std::string versionLine(const std::string& tool) { return tool + " " + VKT_TOOLS_VERSION + "\n"; }

}  // namespace vkt::tools
