#include "platform/c_stream.h"

#include <stdio_ext.h>
#include <sys/single_threaded.h>

namespace vkt::platform {

bool hasPendingOutput(std::FILE* stream) { return __fpending(stream) > 0; }

// glibc clears the flag before a second thread starts, and never sets it again.
bool singleThreaded() { return __libc_single_threaded != 0; }

}  // namespace vkt::platform
