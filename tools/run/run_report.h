#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "argument_check.h"
#include "child_process.h"
#include "protocol.h"

namespace vkt::tools {

// vkt-run's own exit codes; any other code is the test's.
constexpr int kExitUsage = 120;          // vkt-run was called wrongly
constexpr int kExitArgumentsRefused = 121;  // --check-args --strict found a violation
constexpr int kExitProtocolError = 122;  // the test broke the line protocol
constexpr int kExitTimedOut = 124;       // --timeout or --stall ended the test
constexpr int kExitCannotStart = 125;    // the test could not be started

struct ProtocolProblem {
  std::size_t lineNumber = 0;  // 0: not about one line
  std::string text;
};

// Everything one run produced, in the order it happened.
struct RunRecord {
  std::vector<std::string> command;  // launcher words, program, arguments
  std::string program;
  std::string subtest;               // the -subtest value, empty when not given
  std::string informationalOption;   // set when the run answers -help and its kin
  std::vector<ArgumentFinding> argumentFindings;
  std::string catalogError;          // --check-args could not load the catalog

  std::vector<Event> events;
  std::vector<std::string> informationalLines;  // the answer of an informational run
  std::size_t percentUpdates = 0;
  std::optional<unsigned> lastPercent;

  bool replayed = false;             // read from a transcript: no process, no exit status
  std::string startError;            // the test could not be started
  std::optional<ExitStatus> exit;
  std::string endedBy;               // "", "timeout" or "stall"
  double timeLimit = 0;              // the limit that ended it, in seconds
  double runSeconds = 0;

  std::size_t unterminatedLine = 0;  // the output ended inside this line
  std::vector<ProtocolProblem> protocolProblems;

  bool endOfTestSeen() const;
  bool testFailedSeen() const;
  std::size_t argumentViolations() const;
  // "passed", "failed", "protocol error", "timed out", "stalled", "could not start", or
  // "refused" when --strict stopped the launch.
  std::string verdict(bool launchRefused) const;
  int exitCode(bool launchRefused) const;
};

// The protocol checks that need the whole run: EndOfTest, output after it, exit code 0
// after a TestFailed line. Appends to protocolProblems.
void checkRunProtocol(RunRecord& record);

void writeSummary(std::ostream& out, const RunRecord& record, bool launchRefused);
// One JSON object per line: a start record, argument findings, each event, the summary.
void writeJsonLines(std::ostream& out, const RunRecord& record, bool launchRefused);
void writeJunit(std::ostream& out, const RunRecord& record, bool launchRefused);

// One line of the summary for an event, e.g. `string "copying a.txt"`.
std::string describeEvent(const Event& event);

}  // namespace vkt::tools
