// A minimal test executable: it hands its command line to the library and returns. With
// VKT_BENCH_LINES=N in its environment it first writes N lines through VKT_LogString, which
// is what the system-call count traces.
#include <cstdlib>
#include <string>

#include "vkt/vkt.h"

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
  if (const char* lines = std::getenv("VKT_BENCH_LINES")) {
    const long count = std::strtol(lines, nullptr, 10);
    for (long i = 0; i < count; ++i) VKT_LogString(("line " + std::to_string(i)).c_str());
  }
  return 0;
}
