#pragma once

#include <string>

namespace vkt::tools {

// The library's narrow texts (paths it opens, catalog fields, its messages) are in the
// process's narrow encoding: the ANSI code page on Windows, plain bytes on POSIX. The tools
// work in UTF-8; these two convert at that boundary and leave POSIX text as it is.

// The UTF-8 path in the form the library opens. Windows: the path in the ANSI code page or,
// where a character has no form there, the existing file's short (8.3) name; failing both,
// the path with "?" for such characters, which then names no file.
std::string libraryPath(const std::string& path);

// A narrow text of the library as UTF-8.
std::string fromLibraryText(const std::string& text);

}  // namespace vkt::tools
