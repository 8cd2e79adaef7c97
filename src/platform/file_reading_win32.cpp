#include "platform/file_reading.h"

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
  file_ = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
  return file_ != nullptr;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  return std::fread(buffer, 1, size, file_);
}

}  // namespace vkt::platform
