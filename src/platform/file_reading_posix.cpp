#include "platform/file_reading.h"
#include "platform/system_calls.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  return std::filesystem::path(std::string(narrowPath));
}

std::FILE* platformOpenFile(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace vkt::platform
