#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "argument_check.h"
#include "protocol.h"
#include "run_system.h"
#include "text_encoding.h"
#include "tool_command_line.h"

namespace vkt::tools {

// vkt-run's own exit codes; any other code is the test's, or 128 plus a signal number.
constexpr int kExitArgumentsRefused = 121;  // --check-args --strict found a violation
constexpr int kExitProtocolError = 122;     // the test broke the line protocol and exited 0
constexpr int kExitErrorReported = 123;     // --fail-on-error: a LogError line and exit code 0
constexpr int kExitTimedOut = 124;          // --timeout or --stall ended the test
constexpr int kExitCannotStart = 125;       // the test could not be started

// The bounds that keep vkt-run's memory small whatever a test writes.
constexpr std::size_t kKeptPerKind = 20;          // events kept per kind: the first and the last
constexpr std::size_t kMaxLineBytes = 1 << 20;    // longer lines are cut and a protocol error
constexpr std::size_t kKeptTextBytes = 4096;      // each text of a kept event is cut to this
constexpr std::size_t kKeptOutputLines = 100;     // first and last lines kept for JUnit system-out
constexpr std::size_t kKeptErrorBytes = 65536;    // first bytes of standard error kept for JUnit

// The first `each` and the last `each` items of a sequence, and how many there were.
template <typename T>
class BoundedLog {
 public:
  explicit BoundedLog(std::size_t each = kKeptPerKind) : each_(each) {}
  void add(T item) {
    ++total_;
    if (first_.size() < each_) {
      first_.push_back(std::move(item));
      return;
    }
    last_.push_back(std::move(item));
    if (last_.size() > each_) last_.pop_front();
  }
  std::size_t total() const { return total_; }
  std::size_t omitted() const { return total_ - first_.size() - last_.size(); }
  std::vector<const T*> kept() const {
    std::vector<const T*> items;
    for (const auto& item : first_) items.push_back(&item);
    for (const auto& item : last_) items.push_back(&item);
    return items;
  }
  const T* first() const { return first_.empty() ? nullptr : &first_.front(); }

 private:
  std::size_t each_;
  std::size_t total_ = 0;
  std::vector<T> first_;
  std::deque<T> last_;
};

struct ProtocolProblem {
  std::size_t lineNumber = 0;  // 0: not about one line
  std::string text;
};

// How a run ended, in the order of precedence: the first that applies decides the verdict and
// vkt-run's exit code. Skipped is a test of a suite that was not started.
enum class Outcome {
  Refused, Interrupted, CouldNotStart, TimedOut, Stalled, Crashed, Failed, ProtocolError,
  ErrorReported, Answered, Passed, Skipped,
};

// Everything kept of one run. Events are bounded: counts of every kind, and the first and last
// kKeptPerKind of each with their texts cut to kKeptTextBytes.
struct RunRecord {
  std::vector<std::string> command;  // launcher words, program, arguments
  std::string program;               // the program path as started
  std::string programNote;           // how the path was found, when not as given
  std::string subtest;               // the -subtest value, empty when not given
  std::string name;                  // the testcase name in reports
  std::string informationalOption;   // set when the run answers -help and its kin
  std::vector<ArgumentFinding> argumentFindings;
  std::string catalogError;          // --check-args could not load the catalog
  bool launchRefused = false;        // --strict stopped the launch
  std::string skipReason;            // a suite's test that is not run, and why
  bool failOnError = false;          // --fail-on-error

  std::array<BoundedLog<Event>, 5> events;  // by EventKind
  std::size_t lines = 0;
  std::optional<unsigned> lastPercent;
  std::size_t endOfTestLine = 0;
  std::size_t firstTestFailedLine = 0;
  std::size_t logErrors = 0;
  std::string firstErrorText;        // the first TestFailed or LogError text, for JUnit
  std::size_t cutLines = 0;          // lines longer than kMaxLineBytes
  BoundedLog<std::string> output{kKeptOutputLines};
  std::string errorHead;             // the first kKeptErrorBytes of standard error
  std::size_t errorBytes = 0;

  bool replayed = false;             // read from a transcript and its end record
  std::string replayOf;              // the command of the run a transcript holds
  std::string recordedOn;            // a replay's platform, "posix" or "windows"; empty: this one
  std::string startError;            // the test could not be started
  std::optional<ExitStatus> exit;
  std::string endedBy;               // "", "timeout" or "stall"
  double timeLimit = 0;              // the limit that ended it, in seconds
  int interruptedBy = 0;             // the signal that interrupted vkt-run, or 0
  bool groupLeftovers = false;       // processes of its group outlived the test and were ended
  double runSeconds = 0;

  std::size_t unterminatedLine = 0;  // the output ended inside this line
  BoundedLog<ProtocolProblem> protocolProblems;

  // One line of the test's standard output, as it arrives.
  const Event& noteLine(const SplitLine& line);
  void noteError(std::string_view bytes);
  // The protocol checks that need the whole run: EndOfTest, exit code 0 after a TestFailed
  // line, a last line without its line end.
  void finishProtocol();

  std::size_t count(EventKind kind) const { return events[static_cast<std::size_t>(kind)].total(); }
  std::size_t argumentViolations() const;
  Outcome outcome() const;
  // "passed", "failed", "crashed", "protocol error", "timed out", ... for the outcome.
  std::string verdict() const;
  int exitCode() const;

 private:
  Event lastEvent_;
};

// The exit code vkt-run gives here for a test that ended this way on `platform` ("posix" or
// "windows"; empty for this one): the code that platform's vkt-run exited with (POSIX: 128 plus
// a signal's number; Windows: the exit code or NTSTATUS). Where it does not fit (a Windows code
// above 255 on POSIX) its low 8 bits stand for it, or 1 when those are 0: a failure never
// reads as 0.
int exitCodeHere(const ExitStatus& status, const std::string& platform);

// "passed", "crashed", ... for an outcome.
std::string verdictName(Outcome outcome);
// The precedence table of outcomes, as --help and the documentation show it.
std::string exitCodeTable();
// The exit code of several runs: that of the first run whose outcome comes first.
int suiteExitCode(const std::vector<const RunRecord*>& runs);

// A run's texts decoded from the test's code page and, for a terminal, escaped.
struct TextStyle {
  TextDecoder decoder;
  std::string shown(std::string_view bytes) const { return terminalSafe(decoder.toUtf8(bytes)); }
};

void writeSummary(std::ostream& out, const RunRecord& record, const TextStyle& style);
// One line of a suite summary for a run: its name, verdict and first error.
void writeSuiteLine(std::ostream& out, const RunRecord& record, const TextStyle& style);

// JSON Lines, one object per line, written as the run goes.
class JsonLines {
 public:
  JsonLines(std::ostream* out, const TextDecoder& decoder, std::string test)
      : out_(out), decoder_(decoder), test_(std::move(test)) {}
  void start(const RunRecord& record);
  void event(const Event& event, std::size_t lineBytes);
  void output(std::size_t line, std::string_view bytes);
  void summary(const RunRecord& record);
  void flush();

 private:
  std::ostream* out_;
  const TextDecoder& decoder_;
  std::string test_;  // the test's name in a suite, empty for a single run
};

// A program's testcases for JUnit: one testsuite.
struct JunitSuite {
  std::string program;
  std::vector<const RunRecord*> runs;
};
void writeJunit(std::ostream& out, const std::vector<JunitSuite>& suites, const TextDecoder& decoder);

// The testcase's class name: the program's file name without an executable extension.
std::string className(const std::string& programPath);

// One line of the summary for an event, e.g. `string "copying a.txt"`.
std::string describeEvent(const Event& event);

}  // namespace vkt::tools
