#include "tools/run/run_summary.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/run/test_command.h"

namespace vkt::tools {
namespace {

// "3 passed, 1 failed": how many tests ended each way, the ways in the order of their weight.
std::string tallyOf(const std::vector<SummaryProgram>& programs) {
  std::size_t counts[static_cast<std::size_t>(Outcome::Skipped) + 1] = {};
  for (const auto& program : programs)
    for (const FinishedTest* test : program.tests) ++counts[static_cast<std::size_t>(test->outcome)];
  std::string tally;
  for (Outcome o : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::ParameterMissing, Outcome::ProtocolError, Outcome::ErrorReported,
                    Outcome::TimedOut, Outcome::Stalled, Outcome::Refused, Outcome::CouldNotStart, Outcome::Interrupted,
                    Outcome::Answered, Outcome::Skipped}) {
    const std::size_t n = counts[static_cast<std::size_t>(o)];
    if (n == 0) continue;
    const std::string name = verdictName(o);
    tally += (tally.empty() ? "" : ", ") + std::to_string(n) + " " + name;
  }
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
    out << (programs.size() > 1 ? "\n  " : " ") << style.shown(joined(program.command));
    if (!program.note.empty()) out << " (" << program.note << ")";
  }
  out << '\n';
  writeSuiteTests(out, programs, runSeconds, verdict, style);
}

void writeSuiteTests(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                     const std::string& verdict, const TextStyle& style) {
  std::size_t total = 0;
  for (const auto& program : programs) {
    if (programs.size() > 1) out << className(program.program) << ":\n";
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

void writeSuiteJson(std::ostream& out, std::size_t tests, const std::string& verdict, int exitCode) {
  out << nlohmann::ordered_json{{"type", "suite"}, {"tests", tests}, {"verdict", verdict}, {"vktRunExitCode", exitCode}}
             .dump()
      << '\n';
}

}  // namespace vkt::tools
