/*
 * Starts a second copy of the running program, switches standard output to binary mode, or ends
 * the process with an access violation.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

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
  // The quotes keep a program path with spaces one word.
  std::string commandLine = "\"" + selfPath() + "\"";
  for (const auto& word : arguments) commandLine += " " + word;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Closing these handles does not end the helper; it only gives up our references to it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

void binaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

// Noncontinuable: no handler may resume after the raise.
void crash() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  ExitProcess(1);
}

}  // namespace vkt::test
