#pragma once

#include <cstdio>

namespace vkt::platform {

// What the C library can tell the line writer beyond the standard's interface, where it has a
// way to (glibc); elsewhere the portable answer, which costs more work per line and changes
// nothing else. CMake picks the file (VKT_PORTABLE_STREAMS builds the portable one).

// Whether the stream's buffer holds bytes the test wrote; asked under the stream's lock.
// Portable: always, and the flush finds nothing.
bool hasPendingOutput(std::FILE* stream);

// Whether the process has only ever had one thread, so that a line has no one to take turns
// with. Portable: never.
bool singleThreaded();

}  // namespace vkt::platform
