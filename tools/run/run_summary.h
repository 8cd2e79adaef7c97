#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tools/run/run_report.h"

namespace vkt::tools {

// How a suite ended: its verdict and vkt-run's exit code.
struct SuiteEnd {
  std::string verdict;
  int exitCode = 0;
};

// From the tests' outcomes and the ending signal vkt-run received, 0 for none.
SuiteEnd suiteEnd(const std::vector<FinishedTest>& tests, int endingSignal);

// One program of a suite as its summary shows it.
struct SummaryProgram {
  std::string program;
  std::vector<std::string> command;  // launcher words, program, arguments
  std::string note;                  // how the program was found, when not as given
  std::vector<const FinishedTest*> tests;
};

// The suite's summary: the programs' commands, a line per test, the tally, the run time and
// the verdict.
void writeSuiteSummary(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                       const std::string& verdict, const TextStyle& style);
// The same without the head that names the commands: the tests, the tally, the time, the verdict.
void writeSuiteTests(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                     const std::string& verdict, const TextStyle& style);

// The suite's last JSON line, with the exit code vkt-run ends with.
void writeSuiteJson(std::ostream& out, std::size_t tests, const std::string& verdict, int exitCode);

}  // namespace vkt::tools
