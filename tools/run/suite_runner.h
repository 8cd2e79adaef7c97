#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "tools/run/report_files.h"
#include "tools/run/run_options.h"
#include "tools/run/run_report.h"
#include "tools/run/suite_names.h"

namespace vkt::tools {

// A program's catalog as it answers -catalog=true itself, through the launcher.
struct ProgramCatalog {
  SuiteEntry entry;
  std::string programNote;
  std::unique_ptr<DiagnosticCatalog> catalog;  // null when none could be had
  RunRecord answer;                            // then the program's could-not-start entry
  int failureExitCode = 0;                     // and the exit code of its -catalog=true run
};

// The programs of --list and --all: those of the suite file, or the one on the command line.
// None, told on standard error, when the suite file cannot be read or names no program.
std::deque<ProgramCatalog> suitePrograms(const Options& options);

// --list: the tests of the program's catalog, on standard output or as JSON Lines.
int runList(const Options& options, std::deque<ProgramCatalog>& programs, Reports& reports, const TextStyle& style);

// --all: every test of the programs' catalogs, each as -subtest=NAME, and one summary.
int runSuite(const Options& options, std::deque<ProgramCatalog>& programs, Reports& reports, const TextStyle& style);

}  // namespace vkt::tools
