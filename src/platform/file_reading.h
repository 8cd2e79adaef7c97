#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace vkt::platform {

// The file named by a narrow path in the process's own narrow encoding: the ANSI code page
// on Windows (so that a path outside ASCII names the right file), plain bytes elsewhere.
std::filesystem::path pathFromNarrow(std::string_view narrowPath);

// A file opened to read its bytes unchanged (no line-end translation, no end-of-file mark),
// shared, so that other processes may read and write it meanwhile.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False when the file cannot be opened.
  bool open(const std::filesystem::path& path);
  // Reads up to size bytes; fewer only at the end of the file or after a read error.
  std::size_t read(char* buffer, std::size_t size);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace vkt::platform
