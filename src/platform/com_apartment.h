#pragma once

#include <functional>

namespace vkt::platform {

// Runs the call where the XML layer can set COM up for itself, whatever the calling thread
// has done with COM, and returns once it has: on Windows on a thread of its own (a test that
// uses WMI has entered the multithreaded apartment, where the parser's single-threaded setup
// fails); where there is no COM, on the calling thread. The call must not throw. Throws
// std::system_error when no thread can be started.
void runOutsideTheCallersApartment(const std::function<void()>& call);

}  // namespace vkt::platform
