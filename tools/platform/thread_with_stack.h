#pragma once

#include <cstddef>
#include <functional>

namespace vkt::tools {

// Runs work on a new thread whose stack holds stackBytes, and returns once that thread has
// ended: for work whose stack use is known and larger than the system gives a thread (1 MB on
// Windows, the main stack's limit on POSIX). The stack is reserved address space, taken only as
// it is used. work must not throw. Throws std::system_error when no such thread can be started.
void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace vkt::tools
