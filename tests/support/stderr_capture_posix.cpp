#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "stderr_capture.h"

namespace vkt::test::descriptors {

void makePipe(int ends[2]) {
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed: " + std::to_string(errno));
}

int duplicate(int fd) {
  const int copy = ::dup(fd);
  if (copy == -1) throw std::runtime_error("dup failed: " + std::to_string(errno));
  return copy;
}

void duplicateTo(int fd, int target) { ::dup2(fd, target); }

void close(int fd) { ::close(fd); }

long read(int fd, char* buffer, unsigned size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace vkt::test::descriptors
