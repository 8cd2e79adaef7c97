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

// For a file written as a stream: puts the finished file `from` in the place of `to` (both
// UTF-8) once its bytes are on the disk, so that `to` is the old file or the new one whole.
// `from` lies beside `to`. Throws FileWriteError, and `from` is then left for the caller.
void moveFileOver(const std::string& from, const std::string& to);

}  // namespace vkt::tools
