#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vkt::tools {

// --shard K/N: this machine's part of a split by test name, where the parts K = 0 ... N-1 of
// the same suite run every test exactly once between them.
struct Shard {
  std::size_t index = 0;
  std::size_t count = 1;

  // "K/N" with 0 <= K < N; none for anything else.
  static std::optional<Shard> parsed(const std::string& text);
  // Whether the test of this name falls to this part: by a hash of the name alone, so that it
  // does not depend on the other tests, their order or the platform.
  bool holds(const std::string& testName) const;
};

// --repeat: N runs of each test, or at most N until one fails or passes.
struct Repeat {
  enum class Until { Count, Fail, Pass };
  Until until = Until::Count;
  std::size_t times = 1;

  // "N", "until-fail:N" or "until-pass:N" with N >= 1; none for anything else.
  static std::optional<Repeat> parsed(const std::string& text);
  // Whether another run follows the test's run number `runs` (from 1), which failed or not.
  bool again(std::size_t runs, bool failed) const;
};

// The names of the tests an earlier JSON Lines report (--json) holds with a verdict other than
// passed, answered or skipped; none, with the problem, when the report cannot be read.
std::optional<std::set<std::string>> testsNotPassedIn(const std::string& reportPath, std::string& problem);

// A small generator of its own (SplitMix64), so that one seed gives one order on every platform
// and standard library, which std::shuffle and the standard distributions do not promise.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound), bound > 0: values of the biased top of the range are drawn again.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// A seed for --shuffle without --seed, different from run to run.
std::uint64_t freshSeed();

// Fisher-Yates with the seeded generator: the same seed and items give the same order.
template <class T>
void shuffle(std::vector<T>& items, std::uint64_t seed) {
  SeededRandom random(seed);
  for (std::size_t i = items.size(); i > 1; --i)
    std::swap(items[i - 1], items[static_cast<std::size_t>(random.below(i))]);  // below(i) < i
}

}  // namespace vkt::tools
