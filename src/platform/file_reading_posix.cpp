#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_reading.h"
#include "platform/system_calls.h"

namespace vkt::platform {

std::filesystem::path pathFromNarrow(std::string_view narrowPath) {
  return std::filesystem::path(std::string(narrowPath));
}

std::FILE* defaultOpenFile(const std::filesystem::path& path) {
  // Opened without waiting, so that a FIFO with no writer cannot hold the open, and checked
  // before anything is read; the reads then wait as for any regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  int refusal = 0;
  if (::fstat(fd, &status) != 0) {
    refusal = errno;
  } else if (S_ISDIR(status.st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    refusal = kNotARegularFile;
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) refusal = errno;
  }
  std::FILE* file = refusal == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (refusal == 0) refusal = errno;
    ::close(fd);
    errno = refusal;
  }
  return file;
}

}  // namespace vkt::platform
