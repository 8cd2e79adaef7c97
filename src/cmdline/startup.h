#pragma once

namespace vkt {

// The whole start-up sequence behind VKT_HandleCommandLineOptions: returns only when the
// test is to run; otherwise it ends the process with its exit code.
void handleCommandLineOptions(int argc, char** argv);

}  // namespace vkt
