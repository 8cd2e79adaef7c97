#pragma once

#include <optional>
#include <string>

namespace vkt::tools {

// The bytes of the file at `path` (UTF-8), as they are; nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace vkt::tools
