#include <fcntl.h>
#include <io.h>

#include "stderr_capture.h"

namespace vkt::test::descriptors {

// Binary, so the bytes arrive as the library wrote them, CR LF included.
int makePipe(int ends[2]) { return ::_pipe(ends, 65536, _O_BINARY); }
int duplicate(int fd) { return ::_dup(fd); }
void duplicateTo(int fd, int target) { ::_dup2(fd, target); }
void close(int fd) { ::_close(fd); }
long read(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }

}  // namespace vkt::test::descriptors
