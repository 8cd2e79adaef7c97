#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vkt::tools {

struct LintMessage {
  std::size_t line = 0;  // from 1; 0 when the fault has no line (a file that cannot be read)
  bool error = true;     // false: a warning
  std::string text;

  // "FILE:LINE: error: TEXT", or "FILE: error: TEXT" without a line.
  std::string format(const std::string& path) const;
};

// Lints a catalog: the library loader's own error first when it cannot load the file, then
// every missing required attribute, duplicate test and argument names, entries whose
// constraints cannot hold (see checkArgumentEntry), and warnings for what the loader would
// silently ignore: unknown attributes (with the nearest known name), TEST and ARGUMENT
// elements outside their parents, elements it does not know. Messages come in document order.
std::vector<LintMessage> lintCatalog(const std::string& path);

}  // namespace vkt::tools
