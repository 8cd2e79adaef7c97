#include <thread>

#include "platform/com_apartment.h"

namespace vkt::platform {

// A new thread has entered no apartment.
void runOutsideTheCallersApartment(const std::function<void()>& call) { std::thread(call).join(); }

}  // namespace vkt::platform
