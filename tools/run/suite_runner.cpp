#include "tools/run/suite_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tools/platform/run_system.h"
#include "tools/run/catalog_answer.h"
#include "tools/run/name_filter.h"
#include "tools/run/progress_display.h"
#include "tools/run/run_summary.h"
#include "tools/run/test_command.h"
#include "tools/run/test_run.h"

namespace vkt::tools {
namespace {

std::vector<SuiteEntry> readSuiteFile(const std::string& path, std::string& problem) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    problem = "cannot read the suite file " + path;
    return {};
  }
  std::vector<SuiteEntry> entries;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto split = words(line);
    if (split.empty() || split.front().front() == '#') continue;
    entries.push_back({split.front(), {split.begin() + 1, split.end()}});
  }
  if (entries.empty()) problem = "the suite file " + path + " names no program";
  return entries;
}

// Asks each program for its catalog. One that gives none is told on standard error and keeps
// no catalog; its answer record becomes its entry in the suite, named after the program, with
// the reason as its start error (verdict "could not start", or "interrupted" when vkt-run was).
void askCatalogs(const Options& options, std::deque<ProgramCatalog>& programs, const TextStyle& style) {
  ProgressDisplay quiet(Terminal::None);
  for (auto& program : programs) {
    RunRecord& record = program.answer;
    record.program = resolveProgram(program.entry.program, program.programNote);
    program.entry.program = record.program;
    record.programNote = program.programNote;
    record.command = words(options.launcher);
    record.command.insert(record.command.end(), {record.program, "-catalog=true"});
    record.informationalOption = "-catalog";
    std::string answer;
    RunSinks sinks;
    sinks.display = &quiet;
    sinks.capture = &answer;
    sinks.style = &style;
    TestRun run(record, {options.timeout, 0}, sinks);
    runTests({&run}, 1, [](TestRun&) {});
    auto catalog = std::make_unique<DiagnosticCatalog>();
    const bool answered = record.outcome() == Outcome::Answered;
    if (answered && readCatalogAnswer(answer, *catalog)) {
      program.catalog = std::move(catalog);
      continue;
    }
    program.failureExitCode = answered ? kExitProtocolError : record.exitCode();
    std::string reason = joined(record.command) + " gave no catalog: " +
                         (answered ? std::string("no DIAGNOSTIC line in its answer") : record.verdict());
    if (record.exit) reason += ", exit code " + std::to_string(conventionalExitCode(*record.exit));
    if (!record.startError.empty()) reason += ", " + record.startError;
    record.informationalOption.clear();
    record.name = className(record.program);
    record.startError = reason;
    if (record.outcome() == Outcome::Skipped) continue;  // vkt-run was interrupted before: no news
    std::cerr << "vkt-run: " << style.shown(reason);
    if (!record.errorHead.empty()) std::cerr << "\n" << style.shown(record.errorHead.substr(0, record.errorHead.find('\n')));
    std::cerr << "\n";
  }
}

// The tests of the program that the filter selects; a name too long to be matched is said, and
// not selected.
std::set<const DiagnosticTest*> selectedTests(const NameFilter& filter, const ProgramCatalog& program,
                                              const TextStyle& style) {
  std::vector<std::string> names;
  for (const auto& test : program.catalog->tests()) {
    if (filter.tooLongToMatch(test->name))
      std::cerr << "vkt-run: " << style.shown(program.entry.program) << ": test name of " << test->name.size()
                << " characters is longer than " << NameFilter::kMaxNameLength << ": not matched by --filter\n";
    names.push_back(test->name);
  }
  const std::vector<bool> found = filter.matches(names);
  std::set<const DiagnosticTest*> selected;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) selected.insert(program.catalog->tests()[i].get());
  return selected;
}

// The record of a catalog's test before it runs: its command, and why it is skipped if it is.
RunRecord catalogTestRecord(const Options& options, const ProgramCatalog& program, const DiagnosticTest& test,
                            const std::vector<std::string>& arguments) {
  RunRecord record;
  record.failOnError = options.failOnError;
  record.program = program.entry.program;
  record.programNote = program.programNote;
  record.subtest = record.name = test.name;
  record.command = words(options.launcher);
  record.command.push_back(record.program);
  record.command.insert(record.command.end(), arguments.begin(), arguments.end());
  record.command.push_back("-subtest=" + test.name);
  record.skipReason = missingRequiredArguments(*program.catalog, test, arguments);
  return record;
}

// A test of a suite, or a program's could-not-start entry: its whole record until its reports
// are written, then only what the summary needs.
struct SuiteTest {
  std::size_t program = 0;  // its index among the suite's programs
  std::size_t junitPlace = 0;
  RunRecord record;
  FinishedTest finished;
};

// The tests of a suite: each program's selected tests, or its could-not-start entry, run
// `--jobs` at once, each with its reports written as it ends.
class SuiteRun {
 public:
  SuiteRun(const Options& options, std::ostream* jsonOut, JunitSpool& junit, const TextStyle& style)
      : options_(options), jsonOut_(jsonOut), junit_(junit), style_(style), display_(progressShown(options)) {}

  void add(std::deque<ProgramCatalog>& programs) {
    const NameFilter filter(options_.filter);
    for (std::size_t index = 0; index < programs.size(); ++index) {
      junit_.beginSuite(programs[index].entry.program);
      if (programs[index].catalog) addCatalogTests(index, programs[index], filter, programs.size() > 1);
      else addAnswer(index, programs[index]);
    }
  }

  void run() {
    const std::size_t total = tests_.size();
    runTests(order_, options_.jobs, [&](TestRun& run) {
      finish(*testOf_.at(&run));
      display_.setPercent(static_cast<unsigned>(total ? done_ * 100 / total : 100));
      display_.setMessage(std::to_string(done_) + " of " + std::to_string(total) + " tests done");
    });
    display_.clear();
  }

  std::vector<FinishedTest> finished() const {
    std::vector<FinishedTest> all;
    for (const auto& test : tests_) all.push_back(test.finished);
    return all;
  }

  std::vector<SummaryProgram> summary(const std::deque<ProgramCatalog>& programs) const {
    std::vector<SummaryProgram> shown;
    for (std::size_t index = 0; index < programs.size(); ++index) {
      const SuiteEntry& entry = programs[index].entry;
      SummaryProgram& program = shown.emplace_back();
      program.program = entry.program;
      program.command = words(options_.launcher);
      program.command.push_back(entry.program);
      program.command.insert(program.command.end(), entry.arguments.begin(), entry.arguments.end());
      program.note = programs[index].programNote;
      for (const auto& test : tests_)
        if (test.program == index) program.tests.push_back(&test.finished);
    }
    return shown;
  }

 private:
  std::pair<SuiteTest&, JsonLines&> addTest(std::size_t program, const std::string& jsonName) {
    SuiteTest& test = tests_.emplace_back();
    test.program = program;
    test.junitPlace = junit_.expect();
    return {test, jsons_.emplace_back(jsonOut_, style_.decoder, jsonName)};
  }

  void addAnswer(std::size_t index, ProgramCatalog& program) {
    auto [test, json] = addTest(index, className(program.entry.program));
    test.record = std::move(program.answer);
    json.start(test.record);
    json.summary(test.record);
    finish(test);
  }

  void addCatalogTests(std::size_t index, const ProgramCatalog& program, const NameFilter& filter, bool named) {
    std::vector<std::string> arguments;
    for (const auto& argument : program.entry.arguments)
      if (argument.rfind("-subtest=", 0) != 0) arguments.push_back(argument);
    const auto selected = selectedTests(filter, program, style_);
    for (const auto& catalogTest : program.catalog->tests()) {
      if (!selected.count(catalogTest.get())) continue;
      auto [test, json] = addTest(index, named ? className(program.entry.program) + "/" + catalogTest->name
                                               : catalogTest->name);
      test.record = catalogTestRecord(options_, program, *catalogTest, arguments);
      if (!test.record.skipReason.empty()) {
        json.start(test.record);
        json.summary(test.record);
        finish(test);
        continue;
      }
      RunSinks sinks;
      sinks.json = &json;
      sinks.display = &display_;
      sinks.drivesBar = false;
      sinks.style = &style_;
      TestRun& run = runs_.emplace_back(test.record, RunLimits{options_.timeout, options_.stall}, sinks);
      testOf_[&run] = &test;
      order_.push_back(&run);
    }
  }

  // Its reports are written: the summary keeps what it needs, and the rest is released now.
  void finish(SuiteTest& test) {
    junit_.add(test.junitPlace, test.record);
    test.finished = FinishedTest::of(test.record);
    // Moved out, not assigned over: an assigned string keeps its buffer, and the last line's may
    // be a MiB.
    const RunRecord released = std::move(test.record);
    ++done_;
  }

  const Options& options_;
  std::ostream* jsonOut_;
  JunitSpool& junit_;
  const TextStyle& style_;
  ProgressDisplay display_;
  std::deque<SuiteTest> tests_;
  std::deque<JsonLines> jsons_;
  std::deque<TestRun> runs_;
  std::vector<TestRun*> order_;
  std::map<const TestRun*, SuiteTest*> testOf_;
  std::size_t done_ = 0;
};

}  // namespace

std::deque<ProgramCatalog> suitePrograms(const Options& options) {
  std::deque<ProgramCatalog> programs;
  if (options.suitePath.empty()) {
    programs.push_back({{options.test.front(), {options.test.begin() + 1, options.test.end()}}, "", nullptr, {}});
    return programs;
  }
  std::string problem;
  for (auto& entry : readSuiteFile(options.suitePath, problem)) programs.push_back({std::move(entry), "", nullptr, {}});
  if (!problem.empty()) {
    std::cerr << "vkt-run: " << problem << "\n";
    programs.clear();
  }
  return programs;
}

// --list takes one program: one whose catalog cannot be had lists nothing and ends with the
// exit code of its -catalog=true run.
int runList(const Options& options, std::deque<ProgramCatalog>& programs, Reports& reports, const TextStyle& style) {
  askCatalogs(options, programs, style);
  for (const auto& program : programs)
    if (!program.catalog) return program.failureExitCode;
  const NameFilter filter(options.filter);
  for (const auto& program : programs) {
    const auto selected = selectedTests(filter, program, style);
    for (const auto& test : program.catalog->tests()) {
      if (!selected.count(test.get())) continue;
      if (reports.jsonOut) {
        nlohmann::ordered_json j{{"type", "test"},
                                 {"program", style.decoder.toUtf8(program.entry.program)},
                                 {"name", style.decoder.toUtf8(test->name)},
                                 {"description", style.decoder.toUtf8(test->description)}};
        j["arguments"] = nlohmann::ordered_json::array();
        for (const auto& a : test->arguments())
          j["arguments"].push_back({{"name", style.decoder.toUtf8(a->name)},
                                    {"type", style.decoder.toUtf8(a->type)},
                                    {"default", style.decoder.toUtf8(a->value)},
                                    {"required", style.decoder.toUtf8(a->required)},
                                    {"description", style.decoder.toUtf8(a->description)}});
        *reports.jsonOut << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
      }
      if (reports.jsonOut != &std::cout) {
        std::string line = test->name;
        line.resize(std::max<std::size_t>(16, line.size() + 2), ' ');
        std::cout << style.shown(line + test->description) << '\n';
      }
    }
  }
  return 0;
}

// A suite writes every report whole whatever ends it. A program whose catalog cannot be had is
// one could-not-start entry and the other programs' tests still run; a single program (no suite
// file) without a catalog ends before any test as it always has, with the exit code of its
// -catalog=true run and no summary, and its reports hold its entry.
int runSuite(const Options& options, std::deque<ProgramCatalog>& programs, Reports& reports, const TextStyle& style) {
  JunitSpool junit(reports.junit.is_open() ? &reports.junit : nullptr, options.junitPath + ".spool", style.decoder);
  if (std::string problem; !junit.open(problem)) {
    std::cerr << "vkt-run: " << problem << "\n";
    return kExitUsage;
  }
  askCatalogs(options, programs, style);
  const bool nothingToRun = options.suitePath.empty() && !programs.front().catalog;
  SuiteRun suite(options, reports.jsonOut, junit, style);
  suite.add(programs);
  const auto start = Clock::now();
  suite.run();
  if (reports.jsonOut) reports.jsonOut->flush();

  const std::vector<FinishedTest> all = suite.finished();
  const SuiteEnd end = suiteEnd(all, receivedEndingSignal());
  const int exitCode = nothingToRun ? programs.front().failureExitCode : end.exitCode;
  if (!nothingToRun)
    writeSuiteSummary(std::cout, suite.summary(programs), std::chrono::duration<double>(Clock::now() - start).count(),
                      end.verdict, style);
  if (reports.jsonOut) writeSuiteJson(*reports.jsonOut, all.size(), end.verdict, exitCode);
  junit.finish();
  return exitCode;
}

}  // namespace vkt::tools
