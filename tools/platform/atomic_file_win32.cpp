/*
 * Puts new content in place by moving a finished file over the target with MoveFileExW. Content
 * given as bytes goes to a new file first, which is written, flushed and closed before the move; a
 * failure along the way deletes it and throws with the system's message and error number.
 */
#include "tools/platform/atomic_file.h"

#include <algorithm>
#include <filesystem>

#include "platform/windows_include.h"
#include "tools/platform/windows_error_text.h"

namespace vkt::tools {
namespace {

// The number is always included, so an error without a text still reads as, for example, "error
// (5)".
std::string systemMessage(DWORD error) {
  const std::string text = windowsErrorText(error);
  return (text.empty() ? "error" : text) + " (" + std::to_string(error) + ")";
}

[[noreturn]] void fail(const std::string& path, DWORD error) {
  throw FileWriteError("cannot write " + path + ": " + systemMessage(error));
}

// Owns one handle, and can close it early so that the result of CloseHandle is seen rather than
// lost in the destructor.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool close() {
    // An already closed handle counts as success, so abandon and the destructor may call this
    // again after an explicit close.
    const bool closed = handle_ == INVALID_HANDLE_VALUE || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = std::filesystem::u8path(path).wstring();
  // Beside the target, so the move stays on its volume; the process id and a counter keep
  // two writers apart, and CREATE_NEW never takes over a file that is there.
  static unsigned attempt = 0;
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  // Only a name that is already taken leads to another try with the next counter value. Any other
  // error, or the 101st taken name, ends in fail.
  for (int tries = 0; created == INVALID_HANDLE_VALUE; ++tries) {
    temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++attempt);
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || tries == 100))
      fail(path, GetLastError());
  }
  FileHandle file(created);
  auto abandon = [&](DWORD error) {
    // The file was opened without sharing, so it must be closed before it can be deleted by name.
    file.close();
    DeleteFileW(temporary.c_str());
    fail(path, error);
  };
  for (std::size_t written = 0; written < bytes.size();) {
    // WriteFile takes a 32-bit length, so larger content goes out in pieces of at most 1 GiB; 2.5
    // GiB needs at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr)) abandon(GetLastError());
    written += n;
  }
  if (!FlushFileBuffers(file.get())) abandon(GetLastError());
  // The move needs the handle closed too, because it was opened without delete sharing.
  if (!file.close()) abandon(GetLastError());
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    abandon(GetLastError());
}

// Errors name the target, the path the caller wanted written, even when the cause lies with the
// source.
void moveFileOver(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH returns once the moved file is on the disk.
  if (!MoveFileExW(std::filesystem::u8path(from).wstring().c_str(), std::filesystem::u8path(to).wstring().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail(to, GetLastError());
}

}  // namespace vkt::tools
