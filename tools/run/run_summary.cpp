/*
 * Turns the outcomes of finished tests into the text summary, the suite's verdict and exit code,
 * and the last JSON line of a suite. The tests are counted by outcome in a Tally, which the text
 * and the JSON share. What counts as a failure rests on the order of Outcome: whatever comes
 * before Answered failed, and quiet output, the suite's verdict and the JSON failures all use that
 * boundary. The suite functions read only the bounded FinishedTest data, while the lines shown
 * under a failed test are picked from a RunRecord while that still exists.
 */
#include "tools/run/run_summary.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/run/test_command.h"

namespace vkt::tools {

std::vector<std::pair<std::string, std::size_t>> Tally::counts() const {
  std::vector<std::pair<std::string, std::size_t>> occurred;
  // The order of display, not the precedence order of the enum. An outcome left out of this list
  // would still be counted by add but never appear in the text or the JSON, so a new one has to be
  // entered here too.
  for (Outcome o : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::ParameterMissing, Outcome::ProtocolError, Outcome::ErrorReported,
                    Outcome::TimedOut, Outcome::Stalled, Outcome::Refused, Outcome::CouldNotStart, Outcome::Interrupted,
                    Outcome::Answered, Outcome::Skipped}) {
    const std::size_t n = counts_[static_cast<std::size_t>(o)];
    if (n > 0) occurred.emplace_back(verdictName(o), n);
  }
  return occurred;
}

std::string Tally::text(const TextStyle* style) const {
  std::string tally;
  for (const auto& [verdict, n] : counts())
    tally += (tally.empty() ? "" : ", ") + std::to_string(n) + " " + (style ? style->verdict(verdict) : verdict);
  return tally;
}

namespace {

// "3 passed, 1 failed": how many tests ended each way.
std::string tallyOf(const std::vector<SummaryProgram>& programs, const TextStyle& style) {
  Tally tally;
  for (const auto& program : programs)
    for (const FinishedTest* test : program.tests) tally.add(test->outcome);
  return tally.text(&style);
}

// Holds only while Answered, Passed and Skipped stay the last of the enum; a new outcome's place
// there decides whether it is a failure.
bool failed(const FinishedTest& test) { return test.outcome < Outcome::Answered; }

// Padded to the width of the "tests:" and "run time:" labels, so that the values line up.
const char* const kVerdictLabel = "verdict:         ";

// The lines of a text, without their line ends; a last line without one counts as a line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  // Starting past each '\n' means that a final line end adds no empty line: "a\r\n\nb\n" gives
  // "a", "" and "b", and an empty text gives nothing.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<std::string> failureOutputOf(const RunRecord& record) {
  // Applied after the "line N: " or "stderr: " prefix is added, so the prefix counts towards the
  // limit.
  const auto cut = [](const std::string& text) { return text.substr(0, kSummaryTextBytes); };
  auto events = record.events[static_cast<std::size_t>(EventKind::LogMessage)].kept();
  const auto failures = record.events[static_cast<std::size_t>(EventKind::TestFailed)].kept();
  events.insert(events.end(), failures.begin(), failures.end());
  // The two kinds were kept apart, so only the line numbers restore the order in which the test
  // wrote them. Each kind keeps more than kFailureOutputEach at either end, so the ends of the
  // merged list are the true first and last lines.
  std::sort(events.begin(), events.end(), [](const Event* a, const Event* b) { return a->lineNumber < b->lineNumber; });
  // Counts come from the totals, not from the kept events, so that events already dropped are
  // reported as well. With 50 LogMessage lines and 1 TestFailed, 41 events are kept and 10 shown,
  // and the note says 41 more.
  const std::size_t all = record.count(EventKind::LogMessage) + record.count(EventKind::TestFailed);
  const std::size_t shown = std::min(events.size(), 2 * kFailureOutputEach);
  std::vector<std::string> output;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == kFailureOutputEach && all > shown)
      output.push_back("... " + std::to_string(all - shown) + " more LogMessage and TestFailed line(s) not shown");
    // With 10 events or fewer the two ranges meet or overlap and each event is still shown once,
    // as the loop visits it once.
    if (i < kFailureOutputEach || i + kFailureOutputEach >= events.size())
      output.push_back(cut("line " + std::to_string(events[i]->lineNumber) + ": " + describeEvent(*events[i])));
  }
  std::string tail = record.errorTail;
  // Bytes of standard error that will not be shown; the steps below add to it whatever they drop.
  // Of 10000 bytes the tail holds 4096, so it starts at 5904, and a first newline at index 99
  // makes it 6004.
  std::size_t before = record.errorBytes - tail.size();
  if (before > 0) {
    // The kept tail starts inside a line: that part is left out with what came before, unless
    // the tail is all one line.
    const std::size_t newline = tail.find('\n');
    const std::size_t cutAt = newline == std::string::npos ? 0 : newline + 1;
    before += cutAt;
    tail.erase(0, cutAt);
  }
  std::vector<std::string> errorLines = linesOf(tail);
  const std::size_t keep = 2 * kFailureOutputEach;
  if (errorLines.size() > keep) {
    for (auto line = errorLines.begin(); line != errorLines.end() - keep; ++line) before += line->size() + 1;
    errorLines.erase(errorLines.begin(), errorLines.end() - keep);
  }
  if (before > 0) output.push_back("stderr: ... " + std::to_string(before) + " earlier byte(s) not shown");
  for (const auto& line : errorLines) output.push_back(cut("stderr: " + line));
  return output;
}

void writeRunSummary(std::ostream& out, const RunRecord& record, const TextStyle& style, bool quiet) {
  if (quiet && record.outcome() >= Outcome::Answered) out << kVerdictLabel << style.verdict(record.verdict()) << '\n';
  else writeSummary(out, record, style);
}

SuiteEnd suiteEnd(const std::vector<FinishedTest>& tests, int endingSignal) {
  const FinishedTest* decisive = decisiveTest(tests);
  // Windows takes Ctrl+C at any time: one that came between two tests interrupted no test, but
  // it cancelled the rest, and a suite of passes and skips must not end as passed.
  const bool interruptedBetweenTests = endingSignal && (!decisive || decisive->outcome > Outcome::Interrupted);
  const bool good = !interruptedBetweenTests && (!decisive || decisive->outcome >= Outcome::Answered);
  SuiteEnd end;
  // The last branch can dereference decisive because a suite without tests is either good or
  // interrupted. A suite whose decisive test was only answered or skipped still reads "passed".
  end.verdict = interruptedBetweenTests ? verdictName(Outcome::Interrupted)
                : good                  ? "passed"
                                        : verdictName(decisive->outcome);
  // Ctrl+C as signal 2 after nothing but passes gives 130. A test that was itself interrupted, or
  // refused, keeps its own exit code through suiteExitCode.
  end.exitCode = interruptedBetweenTests ? 128 + endingSignal : suiteExitCode(tests);
  return end;
}

void writeSuiteSummary(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                       const std::string& verdict, const TextStyle& style, bool quiet) {
  if (!quiet) {
    out << "vkt-run --all:";
    for (const auto& program : programs) {
      out << (programs.size() > 1 ? "\n  " : " ");
      if (!program.label.empty()) out << "[" << style.shown(program.label) << "] ";
      out << style.shown(joined(program.command));
      if (!program.note.empty()) out << " (" << program.note << ")";
    }
    out << '\n';
  }
  writeSuiteTests(out, programs, runSeconds, verdict, style, quiet);
}

void writeSuiteTests(std::ostream& out, const std::vector<SummaryProgram>& programs, double runSeconds,
                     const std::string& verdict, const TextStyle& style, bool quiet) {
  std::size_t total = 0;
  for (const auto& program : programs) {
    // Taken before the quiet filter, so the total and the tally cover the passed tests that are
    // not listed.
    total += program.tests.size();
    std::vector<const FinishedTest*> shown;
    for (const FinishedTest* test : program.tests)
      if (!quiet || failed(*test)) shown.push_back(test);
    // With quiet, a program without failures gets no heading, as nothing would follow it.
    if (programs.size() > 1 && (!quiet || !shown.empty())) out << style.shown(program.name) << ":\n";
    for (const FinishedTest* test : shown) {
      writeSuiteLine(out, *test, style);
      // Decoded and escaped only here, since failureOutputOf passes on the bytes of standard error
      // as the test wrote them.
      for (const auto& line : test->failureOutput) out << "    " << style.shown(line) << '\n';
    }
  }
  const std::string tally = tallyOf(programs, style);
  out << "tests:           " << total << (tally.empty() ? "" : ": " + tally) << '\n';
  if (!quiet) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2f s", runSeconds);
    out << "run time:        " << elapsed << '\n';
  }
  out << kVerdictLabel << style.verdict(verdict) << '\n';
  out.flush();
}

void writeSuiteJson(std::ostream& out, const SuiteRecord& suite) {
  using Json = nlohmann::ordered_json;
  std::vector<const FinishedTest*> tests;
  // The pointer is null by default and must be set by the caller, and its vector must outlive this
  // call.
  for (const FinishedTest& test : *suite.tests) tests.push_back(&test);
  Json j{{"type", "suite"}, {"tests", tests.size()}, {"verdict", suite.verdict}, {"vktRunExitCode", suite.exitCode}};
  j["reportFormat"] = kReportFormat;
  j["startTime"] = suite.startTime;
  j["host"] = hostName();
  j["platform"] = recordPlatform();
  j["runSeconds"] = suite.runSeconds;
  // Created even when nothing is counted, so that a suite without tests writes an empty object
  // instead of lacking the key; the failures array is set up first for the same reason.
  j["counts"] = Json::object();
  Tally tally;
  for (const FinishedTest* test : tests) tally.add(test->outcome);
  for (const auto& [verdict, n] : tally.counts()) j["counts"][verdict] = n;
  j["failures"] = Json::array();
  for (const FinishedTest* test : tests)
    if (test->outcome < Outcome::Answered)
      j["failures"].push_back({{"test", test->name}, {"verdict", verdictName(test->outcome)}, {"firstError", test->firstError}});
  if (!suite.shard.empty()) j["shard"] = suite.shard;
  if (suite.seed) j["seed"] = *suite.seed;
  // The indent of -1 keeps the object on one line, as JSON Lines needs. Names and error texts may
  // hold bytes that are not valid UTF-8; the replace handler substitutes them, where the default
  // would throw and lose the record.
  out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace vkt::tools
