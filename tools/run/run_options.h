#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/text_encoding.h"
#include "tools/platform/run_system.h"

namespace vkt::tools {

// vkt-run's command line.
struct Options {
  std::string launcher;
  std::string jsonPath;
  std::string junitPath;
  std::string tapPath;
  std::string htmlPath;
  std::string transcriptPath;
  std::string replayPath;
  std::string catalogPath;
  std::string progress = "auto";
  std::string name;
  std::string encoding;
  std::string filter;
  std::string suitePath;
  std::string exclude;
  std::string rerunFailedPath;
  std::string shard;
  std::string repeat;
  std::optional<std::uint64_t> seed;
  bool allowEmpty = false;
  bool shuffle = false;
  bool failFast = false;
  std::string outputDir;
  bool outputOnFailure = false;
  bool quiet = false;
  bool verbose = false;
  std::string color = "auto";
  double timeout = 0;
  double stall = 0;
  std::size_t jobs = 1;
  bool checkArgs = false;
  bool strict = false;
  bool failOnError = false;
  bool list = false;
  bool all = false;
  bool version = false;
  std::vector<std::string> mergePaths;  // --merge: the reports to join
  std::vector<std::string> test;  // program and its arguments
};

// Reads the command line into `options`; the exit code to end with at once when it asks for
// --help or --version, or is wrong (told on standard error).
std::optional<int> readOptions(std::vector<std::string> arguments, Options& options);

// Where the progress bar goes, as --progress and standard error decide; under auto, none with
// -q or -v, whose lines would break it.
Terminal progressShown(const Options& options);

// The code page of the test's texts: --encoding, or what the system, or wine's locale, uses.
TextDecoder decoderFor(const Options& options);

}  // namespace vkt::tools
