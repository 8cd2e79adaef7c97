// A minimal test executable: it hands its command line to the library and returns. It is a
// C++ program, as the start-up baseline is (bench/trivial.cpp), linking and using libstdc++:
// the order in which ld.so searches the loaded objects follows, and with it the cost of
// relocating libstdc++ itself. With
// VKT_BENCH_LINES=N in its environment it first writes N lines through VKT_LogString (what
// the system-call count traces and callgrind counts); with VKT_BENCH_RAW=1 as well it writes
// the same number of lines with write(2) instead, the baseline of the instruction count.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "vkt/vkt.h"

namespace {

constexpr const char* kText = "Checking sector 1024 of drive 0";
// The plain line VKT_LogString writes for kText. The user-space cost of write(2) does not
// depend on the bytes, so the same line stands for the translated one too.
constexpr std::string_view kRawLine = "LogMessage 3 256 \"Checking sector 1024 of drive 0\" \"\" \"\"\n";

}  // namespace

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
  const std::string lines = std::getenv("VKT_BENCH_LINES") ? std::getenv("VKT_BENCH_LINES") : "";
  if (lines.empty()) return 0;
  const long count = std::stol(lines);
  if (std::getenv("VKT_BENCH_RAW")) {
    for (long i = 0; i < count; ++i) {
      if (write(1, kRawLine.data(), kRawLine.size()) < 0) return 1;
    }
  } else {
    for (long i = 0; i < count; ++i) VKT_LogString(kText);
  }
  return 0;
}
