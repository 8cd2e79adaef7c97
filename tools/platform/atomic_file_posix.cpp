/*
 * Puts new content in place by renaming a finished file over the target. One function writes the
 * bytes to a temporary file first, the other takes a file already written; both sync before the
 * rename, so the name does not move to data still waiting for the disk.
 */
#include "tools/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vkt::tools {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileWriteError("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes) {
  // The temporary name lies in the target's folder, so the rename never crosses file systems.
  std::string pattern = path + ".XXXXXX";
  // mkostemp writes the chosen name over the six X's, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  const std::string temporary(name.data());
  // Takes the error as a value because close and unlink may change errno. It never returns, as
  // fail throws.
  auto abandon = [&](int error) {
    close(fd);
    unlink(temporary.c_str());
    fail(path, error);
  };
  // mkstemp makes the file private; a message file gets the usual mode.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once; with 022 the file gets
  // 0644.
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) abandon(errno);
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    // A write may take fewer bytes than asked, and the loop then goes on from there.
    written += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) abandon(errno);
  // This failure does not go through abandon, which would close the descriptor a second time.
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    fail(path, error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    fail(path, error);
  }
}

void moveFileOver(const std::string& from, const std::string& to) {
  const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(to, errno);
  // fsync works on a descriptor opened for reading, so the file need not be opened for writing
  // again.
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    fail(to, error);
  }
  close(fd);
  if (std::rename(from.c_str(), to.c_str()) != 0) fail(to, errno);
}

}  // namespace vkt::tools
