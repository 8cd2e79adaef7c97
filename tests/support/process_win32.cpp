#include "platform/windows_include.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "platform/text_encoding.h"
#include "process.h"

namespace vkt::test {

const char kPathSeparator = '\\';
const char* const kExecutableSuffix = ".exe";

namespace {

// The quoting that the C runtime's argument parser undoes.
std::string quoted(const std::string& argument) {
  // Backslashes alone need no quoting; an empty argument does, or it would vanish from the command
  // line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string result = "\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') ++i, ++backslashes;
    if (i == argument.size()) {
      result.append(backslashes * 2, '\\');
      break;
    }
    // Before a quote inside the text, n backslashes become 2n + 1, the last one escaping the
    // quote: one becomes three. Elsewhere backslashes stay as they are.
    if (argument[i] == '"') {
      result.append(backslashes * 2 + 1, '\\');
    } else {
      result.append(backslashes, '\\');
    }
    result += argument[i];
  }
  return result + "\"";
}

// Lays the variables out as A=1, null, B=2, null, with one more null to end the block. Given
// values replace ours of the same name.
std::string environmentBlock(const ProcessOptions& options) {
  std::map<std::string, std::string> variables;
  char* current = GetEnvironmentStringsA();
  for (const char* entry = current; *entry; entry += std::strlen(entry) + 1) {
    const std::string text = entry;
    // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose names begin
    // with an equals sign.
    const auto equals = text.find('=', 1);
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsA(current);
  for (const auto& [key, value] : options.environment) variables[key] = value;
  std::string block;
  for (const auto& [key, value] : variables) block += key + "=" + value + '\0';
  return block + '\0';
}

// Closes its handle on leaving scope, also when an exception is thrown. A copy would close the
// same handle again, so pass the value on, not the struct.
struct Handle {
  HANDLE value = nullptr;
  ~Handle() {
    if (value) CloseHandle(value);
  }
};

// ReadFile fails once the last write handle is closed and the pipe is empty, which ends the loop.
void drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  // Under wine, the first process that needs a window (COM's CoInitialize makes one) starts
  // the desktop process, which inherits that child's handles and so holds our pipes open
  // long after the child ended. Started from here, it holds none of them.
  static const HWND desktop = GetDesktopWindow();
  (void)desktop;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle outRead, outWrite, errRead, errWrite, nul;
  if (!CreatePipe(&outRead.value, &outWrite.value, &inherit, 0) ||
      !CreatePipe(&errRead.value, &errWrite.value, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(outRead.value, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.value, HANDLE_FLAG_INHERIT, 0);
  nul.value = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);

  std::string commandLine;
  for (const auto& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + quoted(argument);
  std::string environment = environmentBlock(options);
  // What the narrow API would do, with the code page chosen; the environment stays narrow.
  const UINT codePage = options.utf8 ? CP_UTF8 : CP_ACP;
  const std::wstring wideProgram = platform::decodeForCodePage(program, codePage);
  std::wstring wideCommandLine = platform::decodeForCodePage(commandLine, codePage);
  const std::wstring wideDirectory = platform::decodeForCodePage(options.workingDirectory, codePage);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul.value;
  startup.hStdOutput = outWrite.value;
  startup.hStdError = errWrite.value;
  PROCESS_INFORMATION info{};
  // Wine on a busy machine now and then fails a start with ERROR_INTERNAL_ERROR, the new
  // process never having run: such a start is tried again, a few times.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                       wideDirectory.empty() ? nullptr : wideDirectory.c_str(), &startup, &info))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5)
      throw std::runtime_error("CreateProcess failed for " + program + ": " + std::to_string(error));
    Sleep(100 * attempt);
  }
  Handle process{info.hProcess}, thread{info.hThread};
  CloseHandle(outWrite.value);
  outWrite.value = nullptr;
  CloseHandle(errWrite.value);
  errWrite.value = nullptr;

  ProcessResult result;
  std::thread errReader(drain, errRead.value, std::ref(result.err));
  drain(outRead.value, result.out);
  errReader.join();
  WaitForSingleObject(process.value, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.value, &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

std::string executableDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/"));
}

int observedExitStatus(int exitCode) { return exitCode; }

// "a\nb" becomes "a\r\nb". Pass text with bare line feeds, since an existing "\r\n" would become
// "\r\r\n".
std::string platformLines(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

}  // namespace vkt::test
