#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  std::string name;                  // the line's name: its heading in a suite of several lines
  std::string label;                 // the suite line's label, empty when none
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

// What the suite's last JSON line tells of the whole suite.
struct SuiteRecord {
  const std::vector<FinishedTest>* tests = nullptr;  // every run, in the summary's order
  std::string verdict;
  int exitCode = 0;         // the exit code vkt-run ends with
  std::string startTime;    // UTC in ISO 8601
  double runSeconds = 0;    // the wall time of the whole suite
  std::string shard;        // "K/N", empty when not sharded
  std::optional<std::uint64_t> seed;  // --shuffle's seed
};

// The suite's last JSON line: its verdict and exit code, the count of each verdict and each
// failing run's first error.
void writeSuiteJson(std::ostream& out, const SuiteRecord& suite);

}  // namespace vkt::tools
