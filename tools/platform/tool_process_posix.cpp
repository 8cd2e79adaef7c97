/*
 * Ignores SIGXFSZ for the whole process, then copies argv into owned strings.
 */
#include "tools/platform/tool_process.h"

#include <csignal>

namespace vkt::tools {

std::vector<std::string> startTool(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vkt::tools
