// A small process for trace-log tests: links the library's core and acts on its arguments
// in order.
//   levels            prints the enabled levels, e.g. "Error Info"
//   write FILE TEXT   replaces FILE with TEXT
//   trace LEVEL TEXT  writes TEXT at LEVEL (0, 1, 2) when that level is enabled
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tracelog/trace_log.h"

int main(int argc, char** argv) {
  using vkt::TraceLevel;
  using vkt::TraceLog;
  for (int i = 1; i < argc; ++i) {
    const std::string verb = argv[i];
    if (verb == "levels") {
      std::string line;
      for (auto level : {TraceLevel::Error, TraceLevel::Info, TraceLevel::Verbose}) {
        if (!TraceLog::isEnabled(level)) continue;
        if (!line.empty()) line += ' ';
        line += level == TraceLevel::Error ? "Error" : level == TraceLevel::Info ? "Info" : "Verbose";
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    } else if (verb == "write" && i + 2 < argc) {
      std::ofstream(argv[i + 1], std::ios::binary) << argv[i + 2];
      i += 2;
    } else if (verb == "trace" && i + 2 < argc) {
      const auto level = static_cast<TraceLevel>(std::atoi(argv[i + 1]));
      if (TraceLog::isEnabled(level)) TraceLog::write(level, argv[i + 2]);
      i += 2;
    } else {
      std::fprintf(stderr, "trace_probe: bad argument %s\n", verb.c_str());
      return 2;
    }
  }
  return 0;
}
