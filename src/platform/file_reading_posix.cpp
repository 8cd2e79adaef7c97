#include "platform/file_reading.h"
#include "platform/system_calls.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  return std::filesystem::path(std::string(narrowPath));
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

bool InputFile::open(const std::filesystem::path& path) {
  file_ = systemCalls().openFile(path);
  return file_ != nullptr;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  return systemCalls().readFile(buffer, size, file_);
}

std::FILE* platformOpenFile(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

std::size_t platformReadFile(char* buffer, std::size_t size, std::FILE* file) {
  return std::fread(buffer, 1, size, file);
}

}  // namespace vkt::platform
