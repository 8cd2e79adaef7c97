#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "stderr_capture.h"

namespace vkt::test::descriptors {

void makePipe(int ends[2]) {
  // Binary, so the bytes arrive as the library wrote them, CR LF included.
  if (::_pipe(ends, 65536, _O_BINARY) != 0) throw std::runtime_error("_pipe failed: " + std::to_string(errno));
}

int duplicate(int fd) {
  const int copy = ::_dup(fd);
  if (copy == -1) throw std::runtime_error("_dup failed: " + std::to_string(errno));
  return copy;
}

void duplicateTo(int fd, int target) { ::_dup2(fd, target); }

void close(int fd) { ::_close(fd); }

long read(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }

}  // namespace vkt::test::descriptors
