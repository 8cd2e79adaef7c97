#include "platform/standard_streams.h"

#include <cstdio>

namespace vkt::platform {
namespace {

void writeWhole(std::FILE* stream, std::string_view text) {
  // The stream's own lock keeps the write and its flush together; in text mode the runtime
  // turns each line feed into CR LF.
  _lock_file(stream);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  _unlock_file(stream);
}

}  // namespace

void writeStandardOutput(std::string_view text) { writeWhole(stdout, text); }
void writeStandardError(std::string_view text) { writeWhole(stderr, text); }

}  // namespace vkt::platform
