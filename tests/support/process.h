#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vkt::test {

struct ProcessResult {
  int exitCode = -1;
  std::string out;  // standard output, the raw bytes
  std::string err;  // standard error, the raw bytes
};

struct ProcessOptions {
  std::string workingDirectory;                                   // empty: the current one
  std::vector<std::pair<std::string, std::string>> environment;  // added to, or replacing, ours
  // Windows: the program, arguments and folder are UTF-8 (a Unicode program reads them back
  // whole) rather than the ANSI code page a test executable's narrow argv holds. POSIX passes
  // bytes either way.
  bool utf8 = false;
};

// Runs program with the given argument vector (arguments[0] is what the child sees as its
// program path) and collects both output streams until it ends.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

// The folder of the running test executable; the driver and the library lie there.
std::string executableDirectory();

// What a parent sees of an exit status: POSIX keeps only the low 8 bits.
int observedExitStatus(int exitCode);

// Text with each "\n" in the form a reader of a standard stream sees it on this platform.
std::string platformLines(const std::string& text);

extern const char kPathSeparator;
extern const char* const kExecutableSuffix;  // ".exe" on Windows, empty elsewhere

}  // namespace vkt::test
