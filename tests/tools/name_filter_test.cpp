/*
 * Pins what NameFilter selects, which names it declines to match and which patterns it refuses at
 * construction. A filter is built from one pattern; matches then takes a list of names and gives
 * one bool per name in the same order, while tooLongToMatch tells a name passed over for its
 * length from one that did not fit the pattern. The two small builders make the inputs at and
 * beyond the length bounds.
 */
#include "tools/run/name_filter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::tools {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// Gives 2 * depth + 1 characters, so the length is odd: with a bound of 4096, (4096 - 1) / 2 is
// 2047 levels and 4095 characters, while 50000 levels make 100001.
std::string nestedGroups(std::size_t depth) { return repeated("(", depth) + "a" + repeated(")", depth); }

const std::size_t kLongest = NameFilter::kMaxNameLength;

// The names and patterns at the bounds; the worst of them need more stack than a Windows
// thread gets (1 MB), and several times that under AddressSanitizer.
TEST(NameFilter, FindsThePatternAnywhereInTheName) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case kCases[] = {
      {"", "anything", true},
      {"", std::string(50000, 'a'), true},  // no pattern: nothing to match, every name is selected
      {"^s", "seeded", true},
      {"^s", "pass", false},
      {"pass|seed", "seeded", true},
      {"^(?!hang$)", "hang", false},  // a lookahead excludes a test
      {"^(?!hang$)", "hanger", true},
      {"[[:digit:]]{2}$", "memtest12", true},
      {".*x", std::string(kLongest - 1, 'a') + "x", true},
      {".*x", std::string(kLongest, 'a'), false},
      {"(a|b)*c", repeated("ab", kLongest / 2 - 1) + "c", true},
      {"(a|b)*c", repeated("ab", kLongest / 2), false},
      {"(.*)*x", std::string(kLongest, 'a'), false},
      {"((a)*)*$", std::string(kLongest, 'a'), true},
      {"^(?=.*b)(?!.*c)", std::string(kLongest - 1, 'a') + "b", true},
      {nestedGroups((NameFilter::kMaxPatternLength - 1) / 2), "a", true},  // the longest pattern, nested
  };
  for (const Case& c : kCases) {
    // The pattern is cut to 40 characters and the name given as its length, as both can run to
    // thousands.
    SCOPED_TRACE(c.pattern.substr(0, 40) + " over " + std::to_string(c.name.size()) + " characters");
    const NameFilter filter(c.pattern);
    EXPECT_EQ(filter.matches({c.name}), std::vector<bool>{c.matches});
    EXPECT_FALSE(filter.tooLongToMatch(c.name));
  }
}

// The deepest recursion measured: the most states a pattern may have, none of them consuming a
// character, gone through at each step.
TEST(NameFilter, ThePatternWithTheMostStatesFitsTheStack) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "ThreadSanitizer keeps call stacks of at most 65,536 frames; this one is deeper";
#endif
  // Three more repeats, 25000, are already refused for their number of states, as the refusal test
  // below shows; a lower count here would move this test away from that edge.
  EXPECT_EQ(NameFilter("(^){24997}x").matches({"x", std::string(kLongest, 'a')}), (std::vector<bool>{true, false}));
}

TEST(NameFilter, ANameLongerThanTheBoundIsNeverMatched) {
  const NameFilter filter(".*x");
  // The names lie on both sides of the bound: kLongest characters still match, one more does not,
  // although .*x would fit it.
  const std::vector<std::string> names = {"x", std::string(kLongest, 'x'), std::string(kLongest + 1, 'x'),
                                          std::string(50000, 'x')};
  EXPECT_EQ(filter.matches(names), (std::vector<bool>{true, true, false, false}));
  EXPECT_FALSE(filter.tooLongToMatch(names[1]));
  EXPECT_TRUE(filter.tooLongToMatch(names[2]));
  EXPECT_TRUE(filter.tooLongToMatch(names[3]));
  // The bound limits matching, not selection: with an empty pattern even the name of 50000
  // characters is selected and not reported as too long.
  const NameFilter everything("");
  EXPECT_FALSE(everything.tooLongToMatch(names[3]));
  EXPECT_EQ(everything.matches(names), (std::vector<bool>{true, true, true, true}));
}

TEST(NameFilter, RefusesWhatItCannotMatchSafely) {
  struct Case {
    std::string pattern;
    std::string reason;
  };
  const Case kCases[] = {
      {nestedGroups(50000), "longer than 4096 characters"},
      {std::string(NameFilter::kMaxPatternLength + 1, 'a'), "longer than 4096 characters"},
      {"(a)\\1", "a back-reference: not supported"},
      {"(", "not a regular expression (Mismatched '(' and ')' in regular expression)"},
      {"(^){25000}x",
       "not a regular expression (Number of NFA states exceeds limit. Please use shorter regex string, or use "
       "smaller brace expression, or make _GLIBCXX_REGEX_STATE_LIMIT larger.)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern.substr(0, 40));
    try {
      NameFilter filter(c.pattern);
      ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& refused) {
      EXPECT_EQ(refused.what(), c.reason);
    }
  }
  // The loop catches std::logic_error, the common base, and so checks only the text. These two
  // lines pin the types a caller can tell apart: length_error for a pattern over the bound,
  // invalid_argument for a malformed one.
  EXPECT_THROW(NameFilter(nestedGroups(50000)), std::length_error);
  EXPECT_THROW(NameFilter("("), std::invalid_argument);
}

}  // namespace
}  // namespace vkt::tools
