#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace vkt::tools {

// The --filter of --list and --all: an ECMAScript regular expression looked for anywhere in a
// test's name. It is compiled and matched in polynomial time (no back-references) on a thread
// whose stack holds the worst case measured for the longest pattern allowed, so no pattern and
// no name can exhaust a stack; a pathological pattern may still be slow.
class NameFilter {
 public:
  static constexpr std::size_t kMaxPatternLength = 4096;
  static constexpr std::size_t kMaxNameLength = 4096;

  // An empty pattern selects every test. Throws std::length_error for a pattern longer than
  // kMaxPatternLength, std::invalid_argument (with the reason) for one that does not compile.
  explicit NameFilter(const std::string& pattern);

  // For each name, whether the pattern is found in it; never for a name too long to match.
  // All on one thread, started once: a thread per name would pay its start for every name.
  std::vector<bool> matches(const std::vector<std::string>& names) const;
  // A name longer than kMaxNameLength, which a pattern is never matched against.
  bool tooLongToMatch(const std::string& name) const;

 private:
  bool selectsAll_;
  std::regex expression_;
};

}  // namespace vkt::tools
