/*
 * Returns both texts byte for byte, valid UTF-8 or not.
 */
#include "tools/platform/library_text.h"

namespace vkt::tools {

std::string libraryPath(const std::string& path) { return path; }

std::string fromLibraryText(const std::string& text) { return text; }

}  // namespace vkt::tools
