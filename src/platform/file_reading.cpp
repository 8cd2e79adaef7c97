// What reading a file means on every platform; only opening one differs.
#include "platform/file_reading.h"

#include <cerrno>
#include <cstring>

#include "platform/system_calls.h"

namespace vkt::platform {

std::string openFailureText(int error) {
  // This value is -1, which no system error uses, so strerror would have no meaningful text for
  // it.
  if (error == kNotARegularFile) return "not a regular file";
  return std::strerror(error);
}

FileReadError::FileReadError(int error)
    : std::runtime_error(std::string("read failed: ") + std::strerror(error)), error_(error) {}

InputFile::~InputFile() {
  // Null when open was never called or failed; fclose must not be given null.
  if (file_) std::fclose(file_);
}

bool InputFile::open(const std::filesystem::path& path) {
  // Cleared first, so that an open failing without setting errno is reported as ENOENT, not as
  // some earlier call's error.
  errno = 0;
  file_ = systemCalls().openFile(path);
  openError_ = file_ ? 0 : (errno != 0 ? errno : ENOENT);
  return file_ != nullptr;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  errno = 0;
  const std::ptrdiff_t got = systemCalls().readFile(buffer, size, file_);
  if (got < 0) throw FileReadError(errno != 0 ? errno : EIO);
  return static_cast<std::size_t>(got);
}

std::ptrdiff_t defaultReadFile(char* buffer, std::size_t size, std::FILE* file) {
  const std::size_t got = std::fread(buffer, 1, size, file);
  // An error after some bytes still returns those bytes; the stream's error flag stays set, so the
  // next empty read gives -1.
  if (got == 0 && std::ferror(file)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace vkt::platform
