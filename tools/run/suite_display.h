#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/platform/run_system.h"
#include "tools/run/progress_display.h"
#include "tools/run/run_report.h"
#include "tools/run/run_summary.h"

namespace vkt::tools {

// A running test as its row of a suite's live block shows it; the texts are safe for a terminal.
struct SuiteRow {
  std::string name;
  std::optional<unsigned> percent;  // none before its first percentage
  std::string message;              // its latest
};

// What a suite's live block shows.
struct SuiteBlock {
  std::size_t done = 0;
  std::string tally;              // how the tests done ended: "2 passed, 1 failed"
  std::vector<SuiteRow> running;  // in the order they started
  std::size_t waiting = 0;
  std::optional<double> secondsLeft;
};

// The block's lines, each cut to `width` columns: the total line, then a row per running test.
// When the rows do not fit in `height` lines, the first ones are shown and a last line says how
// many more run: "  +3 more running". A name is cut at kSuiteNameColumns.
std::vector<std::string> suiteBlockLines(const SuiteBlock& block, std::size_t width, std::size_t height);
constexpr std::size_t kSuiteNameColumns = 30;

// The suite's time left, from the mean duration of the tests that have finished: the mean for
// each test waiting and what is left of it for each running one (none once it has run that long),
// shared among the --jobs lanes, at most one lane per test left; never less than what is left of
// the running test with the most left, which no other lane can take over.
double estimatedSecondsLeft(double meanSeconds, const std::vector<double>& runningSeconds, std::size_t waiting,
                            std::size_t jobs);

// A suite's live view on standard error. On a terminal that takes escape sequences, a block of
// lines: the counts by verdict so far, a row per running test with its percent and latest
// message, each fitted to the terminal's width (read again for each frame); the line of each
// test that ends and the tests' own standard error are written above it. The block is redrawn
// at most every kSuiteFrameInterval, however fast the tests write, and at least every
// kSuiteClockInterval while it is on screen, for the time left. Elsewhere it is the progress bar
// of the tests done (one plain line on a console without escape sequences), or nothing. Frames
// go through vkt-run's output channel: one its reader has no room for is left out.
class SuiteDisplay {
 public:
  SuiteDisplay(Terminal terminal, std::size_t jobs, const TextStyle& style);
  SuiteDisplay(const SuiteDisplay&) = delete;
  SuiteDisplay& operator=(const SuiteDisplay&) = delete;

  // A run to come, named as the summary names it: the view its TestRun reports to.
  RunView& add(const std::string& name);
  // A test has ended, its view cleared if it had one: its summary line goes above the block.
  void finished(const FinishedTest& test);
  // Draws the block when a frame is due; the suite's loop calls it at each turn.
  void refresh();
  // Removes the block before the summary is written.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  class Row : public RunView {
   public:
    Row(SuiteDisplay& display, std::string name);
    void start() override;
    void setPercent(unsigned percent) override;
    void setMessage(std::string_view text) override;
    void passThrough(std::string_view bytes) override;
    void clear() override;

    SuiteRow shown;
    Clock::time_point started;

   private:
    enum class State { Waiting, Running, Ended };
    SuiteDisplay& display_;
    State state_ = State::Waiting;
  };

  void changed();
  void passThrough(std::string_view bytes);
  void draw(Clock::time_point now);
  void erase();
  SuiteBlock block(Clock::time_point now) const;

  const Terminal terminal_;
  const std::size_t jobs_;
  const TextStyle& style_;
  ProgressDisplay plain_;  // the bar of the tests done, where no block is drawn
  std::deque<Row> rows_;
  std::vector<Row*> running_;  // in the order they started
  std::size_t waiting_ = 0;
  std::size_t done_ = 0;
  Tally tally_;
  double timedSeconds_ = 0;  // how long the tests that ran took, together
  std::size_t timed_ = 0;
  bool changed_ = false;
  bool drawn_ = false;
  bool errorMidLine_ = false;  // the tests' stderr ended without a line end: keep the block off
  Clock::time_point lastFrame_;
};

constexpr auto kSuiteFrameInterval = std::chrono::milliseconds(100);
constexpr auto kSuiteClockInterval = std::chrono::seconds(1);

}  // namespace vkt::tools
