#pragma once

#include <string>
#include <vector>

namespace vkt::tools {

// A text split at blanks: the words of --launcher or of a suite file's line.
std::vector<std::string> words(const std::string& text);
// Words joined by single blanks.
std::string joined(const std::vector<std::string>& list);

// The path a test program is started by. The library finds the catalog beside argv[0], so a
// program named without a folder is started by the path PATH gives it, and a symlink by its
// target when the catalog lies there and not beside the link; `note` then says which.
std::string resolveProgram(const std::string& given, std::string& note);

}  // namespace vkt::tools
