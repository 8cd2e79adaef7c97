/*
 * Maps the capture's descriptor calls onto their POSIX counterparts.
 */
#include <unistd.h>

#include <cerrno>

#include "stderr_capture.h"

namespace vkt::test::descriptors {

int makePipe(int ends[2]) { return ::pipe(ends); }
int duplicate(int fd) { return ::dup(fd); }
void duplicateTo(int fd, int target) { ::dup2(fd, target); }
void close(int fd) { ::close(fd); }

long read(int fd, char* buffer, unsigned size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    // A read interrupted by a signal is retried; the capture would take its -1 for the end.
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace vkt::test::descriptors
