#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/protocol.h"
#include "tools/platform/run_system.h"
#include "tools/run/progress_display.h"
#include "tools/run/run_report.h"

namespace vkt::tools {

using Clock = std::chrono::steady_clock;

// Asked to end, the test's group gets this long before it is killed.
constexpr auto kTerminationGrace = std::chrono::seconds(2);

struct RunLimits {
  double timeout = 0;  // seconds; 0: none
  double stall = 0;
};

// Where one run's output goes besides its record.
struct RunSinks {
  JsonLines* json = nullptr;
  std::ostream* transcript = nullptr;  // the raw bytes of standard output
  std::ostream* endRecord = nullptr;   // beside the transcript: how the run ended
  RunView* display = nullptr;          // its percentages, messages and standard error
  bool showAnswer = false;             // an informational answer goes to our standard output
  Stream answerStream = Stream::Output;  // or to standard error, when a report takes the output
  std::string* capture = nullptr;      // or is kept here, up to kMaxCaptureBytes
  const TextStyle* style = nullptr;
  std::optional<Stream> echo;          // -v: each line goes there as it arrives, after "[echoName] "
  std::string echoName;                // empty: the record's name
  // Called as the test starts, before its first byte: may point the transcript and the end record
  // at files of its own (--output-dir).
  std::function<void(RunSinks&)> opening;
};

// The most of an informational answer vkt-run keeps to read it (--list, --all).
constexpr std::size_t kMaxCaptureBytes = 16 << 20;

// One test, live or replayed, fed by the event loop.
class TestRun {
 public:
  TestRun(RunRecord& record, RunLimits limits, RunSinks sinks)
      : record_(record), limits_(limits), sinks_(sinks), splitter_(kMaxLineBytes) {}

  void start(Clock::time_point now);
  bool started() const { return started_; }
  bool done() const { return done_; }
  // The running child to wait on; null before the start and after a failed one.
  ChildProcess* child() const { return child_.get(); }
  // One bounded read from each stream that is ready.
  void serve(Readiness ready);
  // The clock, the child's end and an ending signal (0 for none).
  void tick(Clock::time_point now, int endingSignal);
  // Marks a test that will not start, because vkt-run was interrupted.
  void cancel(int endingSignal);
  // Marks a test that will not start, and why.
  void skip(const std::string& reason);
  // Ends a running test's group as --timeout does, the test marked skipped, and why.
  void stop(Clock::time_point now, const std::string& reason);

  // A transcript instead of a live test; the end record tells how the run ended.
  void replay(std::istream& transcript);

 private:
  void output(std::string_view bytes);
  void line(const SplitLine& line);
  bool readOnce(Stream stream);
  void endGroup(Clock::time_point now);
  void finish();

  RunRecord& record_;
  RunLimits limits_;
  RunSinks sinks_;
  LineSplitter splitter_;
  std::unique_ptr<ChildProcess> child_;
  bool started_ = false;
  bool done_ = false;
  bool exited_ = false;
  bool killed_ = false;
  std::optional<Clock::time_point> killAt_;
  Clock::time_point start_;
  Clock::time_point lastLine_;
};

// Runs the tests, at most `parallel` at once, in their order, until every one is done or
// cancelled; an ending signal ends those running and cancels the rest. Each one's end is
// reported to onDone, which may add runs to `runs`. Once `stopReason` (when given) is not
// empty, no other test starts: those running are stopped and the rest skipped, with the reason.
// onTurn, when given, is called at each turn of the wait, at least every 20 ms.
void runTests(const std::vector<TestRun*>& runs, std::size_t parallel, const std::function<void(TestRun&)>& onDone,
              const std::string* stopReason = nullptr, const std::function<void()>& onTurn = {});

}  // namespace vkt::tools
