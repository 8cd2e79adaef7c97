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

// Replaces the file at `path` (UTF-8) with `bytes` as a whole or not at all: the bytes go to a
// new file beside it, which is renamed over it only once every byte is written and flushed to
// the disk. On a failure (a full disk, the file-size limit, a folder in the way) the new file
// is removed, the old one is left as it was, and FileWriteError says why. On POSIX SIGXFSZ
// must be ignored (startTool does) for the size limit to show as EFBIG rather than end the
// process.
void replaceFile(const std::string& path, std::string_view bytes);

}  // namespace vkt::tools
