#include "platform/file_reading.h"
#include "platform/system_calls.h"
#include "platform/text_encoding.h"

#include <io.h>
#include <share.h>

#include <cerrno>

#include "platform/windows_include.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  return std::filesystem::path(decodeForCodePage(narrowPath, CP_ACP));
}

std::FILE* defaultOpenFile(const std::filesystem::path& path) {
  std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
  if (!file) return nullptr;
  // A pipe, the console or a device such as NUL or CON is no file to load.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    errno = kNotARegularFile;
    return nullptr;
  }
  return file;
}

}  // namespace vkt::platform
