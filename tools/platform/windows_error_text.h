#pragma once

#include <string>

#include "platform/windows_include.h"

namespace vkt::tools {

// The system's text for a Windows error code as UTF-8, without the line break, period and spaces
// it ends with; empty when the system has no text for it.
std::string windowsErrorText(DWORD error);

}  // namespace vkt::tools
