#include "tools/run/name_filter.h"

#include <exception>
#include <stdexcept>

#include "tools/platform/thread_with_stack.h"

namespace vkt::tools {
namespace {

// libstdc++ compiles and matches by recursion. In polynomial mode a match recurses over the
// states of one step, at most the 100,000 states a pattern may have, whatever the name's length;
// compiling recurses once per nesting level. The stack holds the worst patterns at the state
// limit and the deepest nesting on every build, AddressSanitizer's included, with room to spare
// (the measured depths are in docs/performance.md, "vkt-run's name filter").
constexpr std::size_t kMatcherStackBytes = 128u << 20;

// Runs work on the matcher's stack; what it throws is thrown here.
template <typename Work>
void onMatcherStack(const Work& work) {
  std::exception_ptr failure;
  runOnThreadWithStack(kMatcherStackBytes, [&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

NameFilter::NameFilter(const std::string& pattern) : selectsAll_(pattern.empty()) {
  if (pattern.size() > kMaxPatternLength)
    throw std::length_error("longer than " + std::to_string(kMaxPatternLength) + " characters");
  if (selectsAll_) return;
  onMatcherStack([&] {
    try {
      // __polynomial (a libstdc++ extension) matches without backtracking: the time is
      // polynomial, the stack no longer grows with the name, and back-references, which need
      // backtracking, are refused.
      expression_.assign(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::regex_error& error) {
      if (error.code() == std::regex_constants::error_complexity)
        throw std::invalid_argument("a back-reference: not supported");
      throw std::invalid_argument(std::string("not a regular expression (") + error.what() + ")");
    }
  });
}

bool NameFilter::tooLongToMatch(const std::string& name) const {
  return !selectsAll_ && name.size() > kMaxNameLength;
}

std::vector<bool> NameFilter::matches(const std::vector<std::string>& names) const {
  std::vector<bool> found(names.size(), selectsAll_);
  if (selectsAll_) return found;
  onMatcherStack([&] {
    for (std::size_t i = 0; i < names.size(); ++i)
      found[i] = !tooLongToMatch(names[i]) && std::regex_search(names[i], expression_);
  });
  return found;
}

}  // namespace vkt::tools
