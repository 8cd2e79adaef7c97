#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/windows_include.h"
#include "stand_in.h"

namespace vkt::test {

namespace {

// The path this program was started by.
std::string selfPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

}  // namespace

// The arguments are plain words here: no quoting needed.
bool startHelper(const std::vector<std::string>& arguments) {
  // The quotes keep a path with spaces one word, since CreateProcessA gets no separate program
  // name and takes it from this line.
  std::string commandLine = "\"" + selfPath() + "\"";
  for (const auto& word : arguments) commandLine += " " + word;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Closing both handles only gives up our hold on the helper; it runs on.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

void binaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

void crash() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ExitProcess(1);
}

// Handles are multiples of 4; a process of a few hundred handles has them all below this.
int handlesOnFile(const std::string& name) {
  // Widened character by character, which holds for ASCII names only.
  const std::wstring wanted(name.begin(), name.end());
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  int count = 0;
  for (std::uintptr_t value = 4; value < (1u << 16); value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (std::find(std::begin(standard), std::end(standard), handle) != std::end(standard) ||
        !GetHandleInformation(handle, &flags) || GetFileType(handle) != FILE_TYPE_DISK)
      continue;
    wchar_t path[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH, FILE_NAME_NORMALIZED);
    // The call returns 0 on failure and the size it needs when the buffer is too small; both end
    // as an empty path, so unfilled characters are not read.
    const std::wstring found(path, length < MAX_PATH ? length : 0);
    if (found.size() >= wanted.size() && found.compare(found.size() - wanted.size(), wanted.size(), wanted) == 0)
      ++count;
  }
  return count;
}

}  // namespace vkt::test
