#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vkt::tools {

// A file that cannot be written, with the path and the system's reason.
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the file at `path` with `bytes` as a whole or not at all: the bytes go to a new
// file beside it, which is renamed over it only once every byte is written and flushed. On a
// failure (a full disk, the file-size limit) the new file is removed, the old one is left as it
// was, and FileWriteError says why. SIGXFSZ must be ignored for the size limit to show as
// EFBIG rather than end the process.
void replaceFile(const std::string& path, std::string_view bytes);

}  // namespace vkt::tools
