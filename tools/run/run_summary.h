#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/run/run_report.h"

namespace vkt::tools {

// How a suite ended: its verdict and vkt-run's exit code.
struct SuiteEnd {
  std::string verdict;
  int exitCode = 0;
};

// How many runs ended each way.
class Tally {
 public:
  void add(Outcome outcome) { ++counts_[static_cast<std::size_t>(outcome)]; }
  // The ways that occurred and how often, in the order of their weight.
  std::vector<std::pair<std::string, std::size_t>> counts() const;
  // "3 passed, 1 failed", the ways in the order of their weight, each verdict word in `style`'s
  // colour when one is given; empty for none.
  std::string text(const TextStyle* style = nullptr) const;

 private:
  std::size_t counts_[static_cast<std::size_t>(Outcome::Skipped) + 1] = {};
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

// The suite's summary: the programs' commands, a line per test (and under a failed one its
// failureOutput), the tally, the run time and the verdict; with `quiet` only the failed tests,
// the tally and the verdict.
void writeSuiteSummary(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                       const std::string& verdict, const TextStyle& style, bool quiet);
// The same without the head that names the commands: the tests, the tally, the time, the verdict.
void writeSuiteTests(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                     const std::string& verdict, const TextStyle& style, bool quiet);

// A single run's summary; with `quiet`, the verdict alone when the run did not fail.
void writeRunSummary(std::ostream& out, const RunRecord& record, const TextStyle& style, bool quiet);

// --output-on-failure shows of a failed test the first and the last kFailureOutputEach of its kept
// LogMessage and TestFailed lines, and the last 2 * kFailureOutputEach lines of its standard
// error, each cut at kSummaryTextBytes.
constexpr std::size_t kFailureOutputEach = 5;
std::vector<std::string> failureOutputOf(const RunRecord& record);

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
