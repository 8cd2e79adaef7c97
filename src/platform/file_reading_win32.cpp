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

std::FILE* platformOpenFile(const std::filesystem::path& path) {
  return _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
}

}  // namespace vkt::platform
