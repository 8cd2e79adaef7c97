#pragma once

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tools/run/test_run.h"

namespace vkt::tools {

// The file name a run's name (UTF-8) gets in --output-dir, the same on every platform and never
// a path that leaves the folder: the characters no Windows or POSIX file name may hold
// (/ \ : * ? " < > | and control characters) become '_', and so do a leading dot (no ".", ".."
// or hidden file) and a trailing dot or blank (which Windows drops); a device name of Windows
// (CON, NUL, COM1, ...) gets a '_' before it; the name is cut at kMaxOutputNameBytes.
std::string outputFileName(const std::string& runName);
constexpr std::size_t kMaxOutputNameBytes = 200;

// --output-dir: each test's transcript and end record, as --replay reads them, in one folder,
// named by the run's name. A name that another run's file already has, in any case (Windows and
// macOS file names ignore it), gets "~2", "~3", ... after it. Only the files of the tests
// running are open.
class OutputDir {
 public:
  explicit OutputDir(std::string folder) : folder_(std::move(folder)) {}

  bool enabled() const { return !folder_.empty(); }
  // Makes the folder when it is not there; false, with the reason, when that fails.
  bool make(std::string& problem) const;
  // The path of the transcript of the run with this name, taken for it; its end record is that
  // path with ".end".
  std::string take(const std::string& runName);
  // Opens the two files of `path` and points the run's transcript and end record at them; one
  // that cannot be opened is told on standard error.
  void open(const std::string& path, RunSinks& sinks);
  // Closes the two files of `path`; a write that failed is told on standard error.
  void close(const std::string& path);
  // Every file was written.
  bool good() const { return good_; }

 private:
  struct Files {
    std::ofstream transcript;
    std::ofstream end;
  };
  std::string folder_;
  std::set<std::string> taken_;  // the names given, folded to lower case
  std::map<std::string, Files> open_;
  bool good_ = true;
};

}  // namespace vkt::tools
