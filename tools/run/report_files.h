#pragma once

#include <fstream>
#include <iostream>
#include <ostream>
#include <string>

#include "tools/run/run_options.h"

namespace vkt::tools {

// The report files, each opened before anything runs; a report named `-` goes to standard
// output, and the summary then to standard error.
struct Reports {
  std::ofstream json;
  std::ofstream junit;
  std::ofstream tap;
  std::ofstream html;
  std::ofstream transcript;
  std::ofstream end;  // the transcript's end record
  std::string endRecordPath;
  std::ostream* jsonOut = nullptr;
  std::ostream* junitOut = nullptr;
  std::ostream* tapOut = nullptr;
  std::ostream* htmlOut = nullptr;
  std::ostream* summaryOut = &std::cout;

  // Opens every report the options ask for; false, told on standard error, when one cannot be.
  bool open(const Options& options);
  // Every report is written; false when one could not be.
  bool close(const Options& options);
};

// Where a report of `kind` ("junit", "html") waits for its end: FILE.spool beside it, or in
// the temporary folder for one on standard output.
std::string spoolPathFor(const std::string& reportPath, const std::string& kind);
inline std::string junitSpoolPath(const std::string& junitPath) { return spoolPathFor(junitPath, "junit"); }

}  // namespace vkt::tools
