#include "platform/standard_streams.h"

#include <cstdio>

namespace vkt::platform {
namespace {

void writeWhole(std::FILE* stream, std::string_view text) {
  // The stream's own lock keeps the write and its flush together.
  flockfile(stream);
  fwrite_unlocked(text.data(), 1, text.size(), stream);
  fflush_unlocked(stream);
  funlockfile(stream);
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeWhole(stdout, text); }
void writeStandardError(std::string_view text) { writeWhole(stderr, text); }

}  // namespace vkt::platform
