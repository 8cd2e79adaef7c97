/*
 * Checks the text a running suite shows and the estimate behind its time left. The block tests
 * fill a SuiteBlock by hand and compare the lines suiteBlockLines gives for a width and height;
 * the last test calls estimatedSecondsLeft on plain numbers. Each test walks a table of cases and
 * names the current one in its trace, so a failure tells which row broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/run/suite_display.h"

namespace vkt::tools {
namespace {

using Lines = std::vector<std::string>;

// The total is not stored but follows from the parts: 3 done, 4 running and 2 waiting make 9. The
// rows cover an ordinary percent, a full bar, no percent at all and one past 100, whose bar stays
// full while its number still reads 250%.
SuiteBlock fourRunning() {
  SuiteBlock block;
  block.done = 3;
  block.tally = "2 passed, 1 failed";
  block.running = {{"alpha", 10u, "checking block 1"},
                   {"bravo-with-a-longer-name", 100u, "done soon"},
                   {"c", std::nullopt, ""},
                   {"delta", 250u, "past its end"}};
  block.waiting = 2;
  block.secondsLeft = 75.2;
  return block;
}

// Every row lines its bars up behind the longest name shown; a row without a percent yet has
// an empty bar and no number; the whole line is cut to the width, never a character split.
TEST(SuiteBlockLines, FitsTheRowsToTheWidthAndTheHeight) {
  struct Case {
    const char* what;
    SuiteBlock block;
    std::size_t width;
    std::size_t height;
    Lines lines;
  };
  // The time left stays unset here, so the total line must end after the waiting count.
  SuiteBlock noneDone;
  noneDone.running = {{"only", 0u, "starting"}};
  noneDone.waiting = 4;
  SuiteBlock longName;
  // Forty letters are cut to 30, which sets the name column. "ü" takes two bytes but one column,
  // so padding counted in bytes would put the second bar one column too far left.
  longName.running = {{std::string(40, 'n'), 5u, "x"}, {"ü-name", 50u, "größer als"}};
  SuiteBlock many = fourRunning();
  // 3700 s is 1 h 1 min 40 s; from an hour on the seconds are dropped.
  many.secondsLeft = 3700;
  // Expected lines have no trailing blanks: at width 40 the total line is cut after a space, and
  // 39 characters remain.
  const Case kCases[] = {
      {"wide", fourRunning(), 99, 29,
       {"3 of 9 tests done (2 passed, 1 failed), 4 running, 2 waiting, about 1 min 16 s left",
        "  alpha                     [##------------------]  10%  checking block 1",
        "  bravo-with-a-longer-name  [####################] 100%  done soon",
        "  c                         [--------------------]",
        "  delta                     [####################] 250%  past its end"}},
      {"narrow: the message goes first, then the bar", fourRunning(), 40, 29,
       {"3 of 9 tests done (2 passed, 1 failed),",
        "  alpha                     [##---------",
        "  bravo-with-a-longer-name  [###########",
        "  c                         [-----------",
        "  delta                     [###########"}},
      {"more rows than lines: the first ones and how many more", many, 99, 4,
       {"3 of 9 tests done (2 passed, 1 failed), 4 running, 2 waiting, about 1 h 1 min left",
        "  alpha                     [##------------------]  10%  checking block 1",
        "  bravo-with-a-longer-name  [####################] 100%  done soon",
        "  +2 more running"}},
      {"room for the total line and the count alone", fourRunning(), 99, 2,
       {"3 of 9 tests done (2 passed, 1 failed), 4 running, 2 waiting, about 1 min 16 s left",
        "  +4 more running"}},
      {"room for the total line alone", fourRunning(), 30, 1, {"3 of 9 tests done (2 passed, 1"}},
      {"no test done: no tally and no estimate", noneDone, 99, 29,
       {"0 of 5 tests done, 1 running, 4 waiting", "  only  [--------------------]   0%  starting"}},
      {"a long name is cut; columns are characters, not bytes", longName, 99, 29,
       {"0 of 2 tests done, 2 running, 0 waiting",
        "  " + std::string(30, 'n') + "  [#-------------------]   5%  x",
        "  ü-name                          [##########----------]  50%  größer als"}},
      {"a cut inside a name keeps its characters whole", longName, 36, 29,
       {"0 of 2 tests done, 2 running, 0 wait", "  " + std::string(30, 'n') + "  [#",
        "  ü-name                          [#"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(suiteBlockLines(c.block, c.width, c.height), c.lines);
  }
}

TEST(SuiteBlockLines, SaysTheTimeLeftInWholeSecondsRoundedUp) {
  struct Case {
    double seconds;
    const char* total;
  };
  // Rounding comes before the split into units, so 59.5 becomes 60 and reads "1 min"; a unit that
  // is zero is left out, and 0 still shows as "1 s".
  const Case kCases[] = {
      {0, "1 s"},  {0.2, "1 s"},         {1, "1 s"},         {1.01, "2 s"},
      {59.5, "1 min"}, {61, "1 min 1 s"}, {3599, "59 min 59 s"}, {3600, "1 h"}, {7260, "2 h 1 min"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seconds);
    SuiteBlock block;
    block.done = 1;
    block.tally = "1 passed";
    block.running = {{"t", 1u, ""}};
    block.secondsLeft = c.seconds;
    EXPECT_EQ(suiteBlockLines(block, 200, 10).front(),
              "1 of 2 tests done (1 passed), 1 running, 0 waiting, about " + std::string(c.total) + " left");
  }
}

// The mean for each test waiting and what is left of it for each running one, over the lanes;
// at least the most one running test has left.
TEST(EstimatedSecondsLeft, SharesTheWorkLeftAmongTheLanes) {
  struct Case {
    const char* what;
    double mean;
    // Seconds each running test has already taken, not what it has left.
    std::vector<double> running;
    std::size_t waiting;
    std::size_t jobs;
    double left;
  };
  // Four lanes: 8 waiting tests at 10 s make 80, the running ones have 9 + 8 + 7 + 6 = 30 left,
  // and 110 / 4 = 27.5. In the last but one case the work left is 11.5 s, under 3 s a lane, but
  // one test has just begun, so the answer is its full 10.
  const Case kCases[] = {
      {"one lane", 10, {4}, 2, 1, 26},
      {"four lanes", 10, {1, 2, 3, 4}, 8, 4, 27.5},
      {"fewer tests left than lanes", 10, {4}, 0, 4, 6},
      {"a test past the mean counts nothing", 10, {15, 8, 9}, 0, 4, 2},
      {"never less than the most a running test has left", 10, {9.5, 9.5, 9.5, 0}, 0, 4, 10},
      {"nothing left", 10, {}, 0, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(estimatedSecondsLeft(c.mean, c.running, c.waiting, c.jobs), c.left);
  }
}

}  // namespace
}  // namespace vkt::tools
