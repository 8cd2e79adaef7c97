#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "tools/run/run_options.h"

namespace vkt::tools {

// The report files, each opened before anything runs.
struct Reports {
  std::ofstream json;
  std::ofstream junit;
  std::ofstream transcript;
  std::ofstream end;  // the transcript's end record
  std::string endRecordPath;
  std::ostream* jsonOut = nullptr;

  // Opens every report the options ask for; false, told on standard error, when one cannot be.
  bool open(const Options& options);
  // Every report is written; false when one could not be.
  bool close(const Options& options);
};

}  // namespace vkt::tools
