#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "arguments/argument_check.h"
#include "tools/common/protocol.h"
#include "tools/common/text_encoding.h"
#include "tools/common/tool_command_line.h"
#include "tools/platform/run_system.h"
#include "tools/run/console_style.h"
#include "tools/run/percent_timeline.h"
#include "tools/run/report_spool.h"

namespace vkt::tools {

using arguments::ArgumentFinding;

// vkt-run's own exit codes; any other code is the test's, or 128 plus a signal number.
constexpr int kExitNoTestSelected = 117;    // --all selected no test, without --allow-empty
constexpr int kExitParameterMissing = 118;  // the test said a test parameter was missing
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
constexpr std::size_t kKeptErrorTailBytes = 4096;  // last bytes of standard error, for --output-on-failure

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
  Refused, Interrupted, CouldNotStart, TimedOut, Stalled, Crashed, ParameterMissing, Failed, ProtocolError,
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
  std::string label;                 // the suite line's label, empty when none
  std::string device;                // the -dev value, empty when not given
  std::string shard;                 // "K/N" of --shard, empty when not sharded
  std::string startTime;             // when it started, UTC in ISO 8601
  std::string host;                  // the machine it ran on
  std::string informationalOption;   // set when the run answers -help and its kin
  std::vector<ArgumentFinding> argumentFindings;
  std::string catalogError;          // --check-args could not load the catalog
  bool launchRefused = false;        // --strict stopped the launch
  std::string skipReason;            // a suite's test that is not run, and why
  bool failOnError = false;          // --fail-on-error

  std::array<BoundedLog<Event>, 5> events;  // by EventKind
  std::size_t lines = 0;
  std::optional<unsigned> lastPercent;
  PercentTimeline percentTimeline;
  std::size_t endOfTestLine = 0;
  std::size_t firstTestFailedLine = 0;
  std::size_t logErrors = 0;
  std::string firstErrorText;        // the first TestFailed or LogError text, for JUnit
  std::string commandLineFault;      // the text of the test's TestFailed for a missing test parameter or
                                    // arguments its own check refused: the harness's fault, not the device's
  std::size_t cutLines = 0;          // lines longer than kMaxLineBytes
  BoundedLog<std::string> output{kKeptOutputLines};
  std::string errorHead;             // the first kKeptErrorBytes of standard error
  std::string errorTail;             // the last kKeptErrorTailBytes of it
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

  // One line of the test's standard output, as it arrives `seconds` after the run's start.
  const Event& noteLine(const SplitLine& line, double seconds);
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

// The version of the JSON Lines report's form, in every start and suite record: a reader refuses
// a report of a later version. It grows when a record changes its meaning, not when fields are
// added.
constexpr int kReportFormat = 1;

// The exit code vkt-run gives here for a test that ended this way on `platform` ("posix" or
// "windows"; empty for this one): the code that platform's vkt-run exited with (POSIX: 128 plus
// a signal's number; Windows: the exit code or NTSTATUS). Where it does not fit (a Windows code
// above 255 on POSIX) its low 8 bits stand for it, or 1 when those are 0: a failure never
// reads as 0.
int exitCodeHere(const ExitStatus& status, const std::string& platform);

// The test's exit code as the summary says it: "1", "none, ended by signal 11 (SIGSEGV)", ...
std::string exitDescription(const RunRecord& record);

// "passed", "crashed", ... for an outcome.
std::string verdictName(Outcome outcome);
// The precedence table of outcomes, as --help and the documentation show it.
std::string exitCodeTable();

// A run's texts decoded from the test's code page and, for a terminal, escaped; the verdicts
// coloured with --color.
struct TextStyle {
  TextDecoder decoder;
  bool colour = false;
  std::string shown(std::string_view bytes) const { return terminalSafe(decoder.toUtf8(bytes)); }
  std::string verdict(std::string_view name) const { return colour ? colouredVerdict(name) : std::string(name); }
};

void writeSummary(std::ostream& out, const RunRecord& record, const TextStyle& style);

// The most of a finished test's name, and of what its suite line says after the verdict, that a
// suite keeps for its summary.
constexpr std::size_t kSummaryTextBytes = 1024;

// What a suite keeps of a test once its reports are written: small whatever the test wrote.
struct FinishedTest {
  std::string name;       // cut at kSummaryTextBytes
  Outcome outcome = Outcome::Skipped;
  int exitCode = 0;       // vkt-run's exit code for this test alone
  double runSeconds = 0;
  std::string detail;     // the suite line after the verdict: exit code and first error, or the
                          // reason; cut at kSummaryTextBytes
  std::optional<int> testExitCode;  // the test's own exit code, when it exited
  std::string firstError;  // what decided a verdict that is not good, cut at kSummaryTextBytes
  std::string skipReason;  // cut at kSummaryTextBytes
  std::vector<std::string> failureOutput;  // --output-on-failure: the lines shown under its suite line

  static FinishedTest of(const RunRecord& record);
};

// One line of a suite summary for a test: its name, verdict and first error.
void writeSuiteLine(std::ostream& out, const FinishedTest& test, const TextStyle& style);
// The test whose outcome comes first, the first of them; null for none.
const FinishedTest* decisiveTest(const std::vector<FinishedTest>& tests);
// The exit code of several tests: that of the decisive one, 0 for none.
int suiteExitCode(const std::vector<FinishedTest>& tests);

// JSON Lines, one object per line, written as the run goes.
class JsonLines {
 public:
  JsonLines(std::ostream* out, const TextDecoder& decoder, std::string test)
      : out_(out), decoder_(decoder), test_(std::move(test)) {}
  void start(const RunRecord& record);
  void event(const Event& event, std::size_t lineBytes, double seconds);
  void output(std::size_t line, std::string_view bytes);
  void summary(const RunRecord& record);
  void flush();

 private:
  std::ostream* out_;
  const TextDecoder& decoder_;
  std::string test_;  // the test's name in a suite, empty for a single run
};

// What JUnit says of one program run (a suite's line): its testsuite's name and properties.
struct JunitSuiteHead {
  std::string name;
  std::string program;                // the program path, whose file name is each testcase's class name
  std::string command;                // launcher words, program, arguments
  std::string arguments;              // those after the program
  std::string label;                  // empty when none
  std::string device;                 // empty when none
};

// A single run's JUnit report: one testsuite of its one testcase.
void writeJunit(std::ostream& out, const JunitSuiteHead& head, const RunRecord& record, const TextDecoder& decoder);

// A suite's JUnit report, written as the suite goes: each testcase when its test ends, to a spool
// file beside the report (FILE.spool, removed at the end), so that no finished test's output is
// held in memory; at the end the report is written whole, each testsuite with its counts and its
// testcases in the order they were expected. A report not finished by the end of the suite,
// whatever ended it, is finished by the destructor with the testcases it has.
class JunitSpool {
 public:
  // No report when `out` is null: every call does nothing.
  JunitSpool(std::ostream* out, std::string spoolPath, const TextDecoder& decoder);
  ~JunitSpool();
  JunitSpool(const JunitSpool&) = delete;
  JunitSpool& operator=(const JunitSpool&) = delete;

  // False, with the reason, when the spool file cannot be made.
  bool open(std::string& problem);
  // The testsuite of the next program run; the testcases expected after it are its own.
  void beginSuite(JunitSuiteHead head);
  // A testcase to come, in the order the report shows them; returns its place.
  std::size_t expect();
  // The same for a testcase of an earlier program, the index of its beginSuite.
  std::size_t expectIn(std::size_t program);
  // The test at `place` has ended: its testcase goes to the spool. It ended now, or for a run
  // read from a report at `endSeconds`, on a clock the same for all such runs.
  void add(std::size_t place, const RunRecord& record, std::optional<double> endSeconds = std::nullopt);
  // Writes the report whole and removes the spool; false when the spool failed.
  bool finish();

 private:
  struct Place {
    std::size_t program = 0;
    Outcome outcome = Outcome::Skipped;
    int exitCode = 0;
    double startSeconds = 0;  // since the spool was made, by the steady clock
    double endSeconds = 0;
    std::string startTime;
    std::string host;
    std::optional<ReportSpool::Piece> testcase;  // none until written
  };
  std::ostream* out_;
  std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
  std::vector<JunitSuiteHead> programs_;
  const TextDecoder& decoder_;
  ReportSpool spool_;
  std::vector<Place> places_;
  bool finished_ = false;
};

// The testcase's class name: the program's file name without an executable extension.
std::string className(const std::string& programPath);

// One line of the summary for an event, e.g. `string "copying a.txt"`.
std::string describeEvent(const Event& event);

}  // namespace vkt::tools
