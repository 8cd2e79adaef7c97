#include "cmdline/startup.h"

#include "cmdline/command_line_parameters.h"

namespace vkt {

void handleCommandLineOptions(int argc, char** argv) {
  const CommandLineParameters parameters(argc, argv);
  (void)parameters;
}

}  // namespace vkt
