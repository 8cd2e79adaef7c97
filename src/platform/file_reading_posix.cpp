#include "platform/file_reading.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  return std::filesystem::path(std::string(narrowPath));
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

bool InputFile::open(const std::filesystem::path& path) {
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  return std::fread(buffer, 1, size, file_);
}

}  // namespace vkt::platform
