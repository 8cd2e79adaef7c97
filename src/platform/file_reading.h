#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vkt::platform {

// The file named by a narrow path in the process's own narrow encoding: the ANSI code page
// on Windows (so that a path outside ASCII names the right file), plain bytes elsewhere.
std::filesystem::path pathFromNarrow(std::string_view narrowPath);

// The errno value of an open refused because the path names no regular file (a FIFO, a
// device, a socket): such a file could block a reader forever or never end.
constexpr int kNotARegularFile = -1;

// Why a file could not be opened, from the errno value the open left.
std::string openFailureText(int error);

// A read from an open file that failed (not its end), with the system's errno value.
class FileReadError : public std::runtime_error {
 public:
  explicit FileReadError(int error);
  int error() const { return error_; }

 private:
  int error_;
};

// A regular file opened to read its bytes unchanged (no line-end translation, no
// end-of-file mark, no decompression), shared, so that other processes may read and write
// it meanwhile.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False when the file cannot be opened or is no regular file; openError() says why.
  bool open(const std::filesystem::path& path);
  int openError() const { return openError_; }
  // Reads up to size bytes; fewer only at the end of the file, 0 there. Throws
  // FileReadError when the read fails.
  std::size_t read(char* buffer, std::size_t size);

 private:
  std::FILE* file_ = nullptr;
  int openError_ = 0;
};

}  // namespace vkt::platform
