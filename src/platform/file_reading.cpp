// What reading a file means on every platform; only opening one differs.
#include "platform/file_reading.h"
#include "platform/system_calls.h"

namespace vkt::platform {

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

std::size_t platformReadFile(char* buffer, std::size_t size, std::FILE* file) {
  return std::fread(buffer, 1, size, file);
}

}  // namespace vkt::platform
