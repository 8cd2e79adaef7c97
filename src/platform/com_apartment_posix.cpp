/*
 * Calls straight through on the caller's stack; an empty function throws std::bad_function_call.
 */
#include "platform/com_apartment.h"

namespace vkt::platform {

void runOutsideTheCallersApartment(const std::function<void()>& call) { call(); }

}  // namespace vkt::platform
