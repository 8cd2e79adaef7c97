#include "platform/file_reading.h"
#include "platform/system_calls.h"

#include <share.h>

#include <string>

#include "platform/windows_include.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  if (narrowPath.empty()) return {};
  const int length = static_cast<int>(narrowPath.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, narrowPath.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrowPath.data(), length, wide.data(), units);
  return std::filesystem::path(wide);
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

std::FILE* platformOpenFile(const std::filesystem::path& path) {
  return _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
}

std::size_t platformReadFile(char* buffer, std::size_t size, std::FILE* file) {
  return std::fread(buffer, 1, size, file);
}

}  // namespace vkt::platform
