#pragma once

#include <cstddef>

#include "vkt/vkt.h"

namespace vkt::arguments {

// The getters behind the exported functions of the same names, with the contracts vkt.h
// states: the current test's argument read as the type asked, its status returned; the value
// is written only for GIVEN and DEFAULT, and not at all through a null pointer.
VKT_ArgumentStatus getBooleanArgument(const char* name, int* value);
VKT_ArgumentStatus getIntegerArgument(const char* name, VKT_Int64* value);
VKT_ArgumentStatus getNumberArgument(const char* name, double* value);
VKT_ArgumentStatus getTextArgument(const char* name, char* buffer, std::size_t size, std::size_t* length);
VKT_ArgumentStatus getUnsignedArgument(const char* name, VKT_UInt64* value);

}  // namespace vkt::arguments
