/*
 * Parses shard and repeat options, gathers the tests a report does not show as good, and draws
 * seeded random numbers. Malformed option text gives nullopt, not an exception. Shards depend only
 * on a name's bytes and the count, so separate runs agree on them without sharing state.
 */
#include "tools/run/test_selection.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "tools/run/report_reader.h"

namespace vkt::tools {
namespace {

// The whole text must be digits that fit: "", "-1", "3x" and an overflowing number all give
// nullopt.
std::optional<std::size_t> wholeNumber(const std::string& text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// FNV-1a, 64 bits: fixed by its definition, unlike std::hash.
std::uint64_t nameHash(const std::string& name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : name) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::optional<Shard> Shard::parsed(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto index = wholeNumber(text.substr(0, slash));
  const auto count = wholeNumber(text.substr(slash + 1));
  // Indexes start at 0, so "3/4" is the last shard and "4/4" is refused. This also refuses a count
  // of 0, which holds() would divide by.
  if (!index || !count || *index >= *count) return std::nullopt;
  return Shard{*index, *count};
}

bool Shard::holds(const std::string& testName) const { return nameHash(testName) % count == index; }

std::optional<Repeat> Repeat::parsed(const std::string& text) {
  // The empty prefix matches any text, so it must stay last.
  for (const auto& [prefix, until] : {std::pair{"until-fail:", Until::Fail}, std::pair{"until-pass:", Until::Pass},
                                      std::pair{"", Until::Count}}) {
    if (text.rfind(prefix, 0) != 0) continue;
    const auto times = wholeNumber(text.substr(std::string(prefix).size()));
    if (!times || *times == 0) return std::nullopt;
    return Repeat{until, *times};
  }
  return std::nullopt;
}

bool Repeat::again(std::size_t runs, bool failed) const {
  if (runs >= times) return false;
  // Until::Fail goes on after a pass, Until::Pass after a failure, and Until::Count either way.
  return until == Until::Count || (until == Until::Fail) != failed;
}

std::optional<std::set<std::string>> testsNotPassedIn(const std::string& reportPath, std::string& problem) {
  std::set<std::string> notPassed;
  try {
    ReportReader reader(reportPath);
    while (const auto record = reader.next()) {
      const auto test = record->find("test");
      if (record->value("type", "") != "summary" || test == record->end() || !test->is_string()) continue;
      const std::string verdict = record->value("verdict", "");
      // A summary without a verdict reads as "" and so counts as not passed.
      if (verdict != "passed" && verdict != "answered" && verdict != "skipped") notPassed.insert(test->get<std::string>());
    }
  } catch (const ReportError& refused) {
    problem = refused.what();
    return std::nullopt;
  } catch (const nlohmann::json::exception& wrong) {
    problem = reportPath + ": " + wrong.what();
    return std::nullopt;
  }
  return notPassed;
}

// SplitMix64: the state only steps by a constant, and a copy is mixed, so equal seeds give equal
// sequences.
std::uint64_t SeededRandom::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t SeededRandom::below(std::uint64_t bound) {
  // The bound must not be 0. For 10 the remainder is 5, so the top 6 values are redrawn and each
  // result stays equally likely.
  const std::uint64_t unbiased = UINT64_MAX - UINT64_MAX % bound;
  for (;;)
    if (const std::uint64_t value = next(); value < unbiased) return value % bound;
}

std::uint64_t freshSeed() {
  std::random_device device;
  const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The shift binds before the xor: one draw fills the upper half, the other the lower.
  return (static_cast<std::uint64_t>(device()) << 32 ^ device()) ^ now;
}

}  // namespace vkt::tools
