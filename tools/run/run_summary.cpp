#include "tools/run/run_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/run/test_command.h"

namespace vkt::tools {
namespace {

// How many tests ended each way, the ways that occurred in the order of their weight.
std::vector<std::pair<std::string, std::size_t>> verdictCounts(const std::vector<const FinishedTest*>& tests) {
  std::size_t counts[static_cast<std::size_t>(Outcome::Skipped) + 1] = {};
  for (const FinishedTest* test : tests) ++counts[static_cast<std::size_t>(test->outcome)];
  std::vector<std::pair<std::string, std::size_t>> occurred;
  for (Outcome o : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::ParameterMissing, Outcome::ProtocolError, Outcome::ErrorReported,
                    Outcome::TimedOut, Outcome::Stalled, Outcome::Refused, Outcome::CouldNotStart, Outcome::Interrupted,
                    Outcome::Answered, Outcome::Skipped}) {
    const std::size_t n = counts[static_cast<std::size_t>(o)];
    if (n > 0) occurred.emplace_back(verdictName(o), n);
  }
  return occurred;
}

// "3 passed, 1 failed".
std::string tallyOf(const std::vector<SummaryProgram>& programs) {
  std::vector<const FinishedTest*> tests;
  for (const auto& program : programs) tests.insert(tests.end(), program.tests.begin(), program.tests.end());
  std::string tally;
  for (const auto& [verdict, n] : verdictCounts(tests)) tally += (tally.empty() ? "" : ", ") + std::to_string(n) + " " + verdict;
  return tally;
}

}  // namespace

SuiteEnd suiteEnd(const std::vector<FinishedTest>& tests, int endingSignal) {
  const FinishedTest* decisive = decisiveTest(tests);
  // Windows takes Ctrl+C at any time: one that came between two tests interrupted no test, but
  // it cancelled the rest, and a suite of passes and skips must not end as passed.
  const bool interruptedBetweenTests = endingSignal && (!decisive || decisive->outcome > Outcome::Interrupted);
  const bool good = !interruptedBetweenTests && (!decisive || decisive->outcome >= Outcome::Answered);
  SuiteEnd end;
  end.verdict = interruptedBetweenTests ? verdictName(Outcome::Interrupted)
                : good                  ? "passed"
                                        : verdictName(decisive->outcome);
  end.exitCode = interruptedBetweenTests ? 128 + endingSignal : suiteExitCode(tests);
  return end;
}

void writeSuiteSummary(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                       const std::string& verdict, const TextStyle& style) {
  out << "vkt-run --all:";
  for (const auto& program : programs) {
    out << (programs.size() > 1 ? "\n  " : " ");
    if (!program.label.empty()) out << "[" << style.shown(program.label) << "] ";
    out << style.shown(joined(program.command));
    if (!program.note.empty()) out << " (" << program.note << ")";
  }
  out << '\n';
  writeSuiteTests(out, programs, runSeconds, verdict, style);
}

void writeSuiteTests(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                     const std::string& verdict, const TextStyle& style) {
  std::size_t total = 0;
  for (const auto& program : programs) {
    if (programs.size() > 1) out << style.shown(program.name) << ":\n";
    for (const FinishedTest* test : program.tests) writeSuiteLine(out, *test, style);
    total += program.tests.size();
  }
  const std::string tally = tallyOf(programs);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f s", runSeconds);
  out << "tests:           " << total << (tally.empty() ? "" : ": " + tally) << '\n';
  out << "run time:        " << elapsed << '\n';
  out << "verdict:         " << verdict << '\n';
  out.flush();
}

void writeSuiteJson(std::ostream& out, const SuiteRecord& suite) {
  using Json = nlohmann::ordered_json;
  std::vector<const FinishedTest*> tests;
  for (const FinishedTest& test : *suite.tests) tests.push_back(&test);
  Json j{{"type", "suite"}, {"tests", tests.size()}, {"verdict", suite.verdict}, {"vktRunExitCode", suite.exitCode}};
  j["reportFormat"] = kReportFormat;
  j["startTime"] = suite.startTime;
  j["host"] = hostName();
  j["platform"] = recordPlatform();
  j["runSeconds"] = suite.runSeconds;
  j["counts"] = Json::object();
  for (const auto& [verdict, n] : verdictCounts(tests)) j["counts"][verdict] = n;
  j["failures"] = Json::array();
  for (const FinishedTest* test : tests)
    if (test->outcome < Outcome::Answered)
      j["failures"].push_back({{"test", test->name}, {"verdict", verdictName(test->outcome)}, {"firstError", test->firstError}});
  if (!suite.shard.empty()) j["shard"] = suite.shard;
  if (suite.seed) j["seed"] = *suite.seed;
  out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace vkt::tools
