#include "tools/run/suite_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "cmdline/command_line_parameters.h"
#include "cmdline/exit_codes.h"
#include "tools/common/utc_time.h"
#include "tools/platform/run_system.h"
#include "tools/run/catalog_answer.h"
#include "tools/run/html_report.h"
#include "tools/run/name_filter.h"
#include "tools/run/output_dir.h"
#include "tools/run/progress_display.h"
#include "tools/run/run_summary.h"
#include "tools/run/suite_display.h"
#include "tools/run/tap_report.h"
#include "tools/run/test_command.h"
#include "tools/run/test_run.h"
#include "tools/run/test_selection.h"

namespace vkt::tools {
namespace {

std::vector<SuiteEntry> readSuiteFile(const std::string& path, std::string& problem) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) {
    problem = "cannot read the suite file " + path;
    return {};
  }
  std::vector<SuiteEntry> entries;
  std::set<std::string> labels;
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto split = words(line);
    if (split.empty() || split.front().front() == '#') continue;
    SuiteEntry& entry = entries.emplace_back();
    entry.line = number;
    std::string lineProblem;
    if (!readSuiteLine(line, entry, lineProblem) || (!entry.label.empty() && !labels.insert(entry.label).second)) {
      problem = path + ":" + std::to_string(number) + ": " +
                (lineProblem.empty() ? "the label [" + entry.label + "] is on an earlier line too" : lineProblem);
      return {};
    }
  }
  if (entries.empty()) problem = "the suite file " + path + " names no program";
  return entries;
}

// How the library ends a start-up that cannot go on, told by its text on standard error: its
// whole exit code, which a POSIX exit status cuts to 8 bits, and its message on one line.
struct StartupEnding {
  int code;
  std::string message;
};

std::optional<StartupEnding> libraryStartupEnding(const RunRecord& record) {
  if (!record.exit || !record.exit->exited) return std::nullopt;
  std::string text = record.errorHead;  // in text mode on Windows, its line ends are CR LF
  for (auto cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", cr)) text.erase(cr, 1);
  for (const StartupExit& ending : {kCatalogExit, kUnexpectedExit, kMessageFileExit}) {
    if ((record.exit->code & 0xFF) != (ending.code & 0xFF) || text.rfind(ending.before, 0) != 0) continue;
    std::string message(ending.before);
    if (const auto indent = message.find("\n\t"); indent != std::string::npos) message.replace(indent, 2, " ");
    message += text.substr(ending.before.size(), text.find('\n', ending.before.size()) - ending.before.size());
    return StartupEnding{ending.code, message};
  }
  return std::nullopt;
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
    const std::optional<StartupEnding> library = libraryStartupEnding(record);
    std::string reason = joined(record.command) + " gave no catalog: " +
                         (answered ? std::string("no DIAGNOSTIC line in its answer") : record.verdict());
    if (record.exit)
      reason += ", exit code " + std::to_string(library ? library->code : conventionalExitCode(*record.exit));
    if (!record.startError.empty()) reason += ", " + record.startError;
    const std::string firstErrorLine =
        library ? library->message : record.errorHead.substr(0, record.errorHead.find('\n'));
    if (!firstErrorLine.empty()) reason += ": " + firstErrorLine;
    record.informationalOption.clear();
    record.startError = reason;
    if (record.outcome() == Outcome::Skipped) continue;  // vkt-run was interrupted before: no news
    std::cerr << "vkt-run: " << style.shown(reason) << "\n";
  }
}

// --filter and --exclude.
struct NameChoice {
  NameFilter filter;
  std::optional<NameFilter> exclude;  // none without --exclude, whose empty pattern would match all

  explicit NameChoice(const Options& options) : filter(options.filter) {
    if (!options.exclude.empty()) exclude.emplace(options.exclude);
  }
};

// The tests of the program that --filter selects and --exclude does not leave out; a name too
// long to be matched is said, and not selected.
std::set<const DiagnosticTest*> selectedTests(const NameChoice& choice, const ProgramCatalog& program,
                                              const TextStyle& style) {
  std::vector<std::string> names;
  for (const auto& test : program.catalog->tests()) {
    for (const auto& [option, filter] : {std::pair{"--filter", &choice.filter},
                                         std::pair{"--exclude", choice.exclude ? &*choice.exclude : nullptr}})
      if (filter && filter->tooLongToMatch(test->name))
        std::cerr << "vkt-run: " << style.shown(program.entry.program) << ": test name of " << test->name.size()
                  << " characters is longer than " << NameFilter::kMaxNameLength << ": not matched by " << option
                  << "\n";
    names.push_back(test->name);
  }
  const std::vector<bool> found = choice.filter.matches(names);
  const std::vector<bool> excluded = choice.exclude ? choice.exclude->matches(names) : std::vector<bool>(names.size());
  std::set<const DiagnosticTest*> selected;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i] && !excluded[i]) selected.insert(program.catalog->tests()[i].get());
  return selected;
}

// The record of a catalog's test before it runs: its name and command, and why it is skipped
// if it is; one not started says when and where the suite passed it by.
RunRecord catalogTestRecord(const Options& options, const ProgramCatalog& program, const DiagnosticTest& test,
                            const std::vector<std::string>& arguments, const std::string& name) {
  RunRecord record;
  record.failOnError = options.failOnError;
  record.program = program.entry.program;
  record.programNote = program.programNote;
  record.subtest = test.name;
  record.name = name;
  record.label = program.entry.label;
  record.device = program.entry.device();
  record.shard = options.shard;
  record.startTime = utcTimestamp(std::chrono::system_clock::now());
  record.host = hostName();
  record.command = words(options.launcher);
  record.command.push_back(record.program);
  record.command.insert(record.command.end(), arguments.begin(), arguments.end());
  record.command.push_back("-subtest=" + test.name);
  record.skipReason = missingRequiredArguments(*program.catalog, test, arguments);
  return record;
}

// What --rerun-failed, --shard, --shuffle and --repeat make of the tests --filter and --exclude
// select, in that order: which run, in what order they start, and how often.
struct RunChoice {
  std::optional<std::set<std::string>> rerun;  // the names of the earlier report's tests not passed
  std::optional<Shard> shard;
  std::optional<std::uint64_t> shuffleSeed;
  std::optional<Repeat> repeat;

  // By the test's name in the reports, the program's name before it in a suite of several.
  bool keeps(const std::string& name) const {
    return (!rerun || rerun->count(name)) && (!shard || shard->holds(name));
  }
};

// A test of a suite, or a program's could-not-start entry: its whole record until its reports
// are written, then only what the summary needs.
struct SuiteTest {
  std::size_t program = 0;  // its index among the suite's programs
  std::size_t junitPlace = 0;
  RunRecord record;
  FinishedTest finished;
  bool retried = false;  // --repeat until-pass:N ran it again: it decides nothing
  std::string outputPath;  // --output-dir: its transcript there
};

// The tests of a suite: each program's selected tests, or its could-not-start entry, run
// `--jobs` at once, each with its reports written as it ends.
class SuiteRun {
 public:
  SuiteRun(const Options& options, const RunChoice& choice, const SuiteNames& names, std::ostream* jsonOut,
           JunitSpool& junit, HtmlReport& html, const TextStyle& style, OutputDir& outputDir, Stream summaryStream)
      : options_(options), choice_(choice), names_(names), jsonOut_(jsonOut), junit_(junit), html_(html), style_(style),
        outputDir_(outputDir), summaryStream_(summaryStream), display_(progressShown(options), options.jobs, style) {}

  // With --check-args every selected test is checked here, before any starts; with --strict a
  // violation in any of them refuses the whole suite. False, told on standard error, when two
  // runs would have the same name: then none starts.
  bool add(std::deque<ProgramCatalog>& programs) {
    const NameChoice names(options_);
    for (std::size_t index = 0; index < programs.size(); ++index) {
      const SuiteEntry& entry = programs[index].entry;
      junit_.beginSuite({names_.lineName(index), entry.program, joined(lineCommand(entry)), joined(entry.arguments),
                         entry.label, entry.device()});
      if (programs[index].catalog) addCatalogTests(index, programs[index], names);
      else addAnswer(index, programs[index]);
    }
    if (!sameName_.empty()) {
      std::cerr << "vkt-run: two runs are named " << style_.shown(sameName_)
                << (options_.name.empty() ? ": give their suite lines labels, or --name a template that tells them apart"
                                          : ": --name " + style_.shown(options_.name) + " does not tell them apart")
                << "\n";
      return false;
    }
    const bool refused = options_.strict && std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) {
                           return p.test->record.argumentViolations() > 0;
                         });
    if (refused) std::cerr << "vkt-run: --strict: no test of the suite is started\n";
    if (choice_.shuffleSeed) shuffle(pending_, *choice_.shuffleSeed);
    for (const Pending& pending : pending_) {
      RunRecord& record = pending.test->record;
      if (refused) {
        record.launchRefused = record.argumentViolations() > 0;
        if (!record.launchRefused) record.skipReason = "not started: --strict refused the suite";
      }
      if (record.launchRefused || !record.skipReason.empty()) {
        pending.json->start(record);
        pending.json->summary(record);
        finish(*pending.test);
        continue;
      }
      if (choice_.repeat) repetitions_[pending.test] = {record, pending.jsonName, 1};
      queue(*pending.test, *pending.json, pending.jsonName);
    }
    pending_.clear();
    return true;
  }

  void run() {
    std::string stopReason;  // --fail-fast: set by the first failure
    // order_ grows here with each repetition, which runTests reads as it goes.
    runTests(order_, options_.jobs, [&](TestRun& run) {
      SuiteTest& test = *testOf_.at(&run);
      finish(test);
      if (stopReason.empty()) repeatAfter(test);
      repetitions_.erase(&test);
      // A failed run that until-pass runs again is no failure yet.
      if (options_.failFast && stopReason.empty() && test.finished.exitCode != 0 && !test.retried)
        stopReason = "--fail-fast after " + test.finished.name + ": " + verdictName(test.finished.outcome);
    }, &stopReason, [this] { display_.refresh(); });
    display_.clear();
  }

  std::vector<FinishedTest> finished() const {
    std::vector<FinishedTest> all;
    for (const auto& test : tests_) all.push_back(test.finished);
    return all;
  }

  // The runs that decide the suite's verdict: all but those --repeat until-pass:N ran again.
  std::vector<FinishedTest> deciding() const {
    std::vector<FinishedTest> all;
    for (const auto& test : tests_)
      if (!test.retried) all.push_back(test.finished);
    return all;
  }

  std::vector<SummaryProgram> summary(const std::deque<ProgramCatalog>& programs) const {
    std::vector<SummaryProgram> shown;
    for (std::size_t index = 0; index < programs.size(); ++index) {
      const SuiteEntry& entry = programs[index].entry;
      SummaryProgram& program = shown.emplace_back();
      program.program = entry.program;
      program.name = names_.lineName(index);
      program.label = entry.label;
      program.command = lineCommand(entry);
      program.note = programs[index].programNote;
      for (const auto& test : tests_)
        if (test.program == index) program.tests.push_back(&test.finished);
    }
    return shown;
  }

 private:
  // The launcher words, the line's program and its arguments.
  std::vector<std::string> lineCommand(const SuiteEntry& entry) const {
    std::vector<std::string> command = words(options_.launcher);
    command.push_back(entry.program);
    command.insert(command.end(), entry.arguments.begin(), entry.arguments.end());
    return command;
  }

  std::pair<SuiteTest&, JsonLines&> addTest(std::size_t program, const std::string& jsonName) {
    if (!usedNames_.insert(jsonName).second && sameName_.empty()) sameName_ = jsonName;
    SuiteTest& test = tests_.emplace_back();
    test.program = program;
    test.junitPlace = junit_.expect();
    return {test, jsons_.emplace_back(jsonOut_, style_.decoder, jsonName)};
  }

  void addAnswer(std::size_t index, ProgramCatalog& program) {
    auto [test, json] = addTest(index, names_.lineName(index));
    test.record = std::move(program.answer);
    test.record.name = names_.lineName(index);
    test.record.label = program.entry.label;
    test.record.device = program.entry.device();
    json.start(test.record);
    json.summary(test.record);
    finish(test);
  }

  void addCatalogTests(std::size_t index, const ProgramCatalog& program, const NameChoice& names) {
    std::vector<std::string> arguments;
    for (const auto& argument : program.entry.arguments)
      if (argument.rfind("-subtest=", 0) != 0) arguments.push_back(argument);
    const auto selected = selectedTests(names, program, style_);
    for (const auto& catalogTest : program.catalog->tests()) {
      if (!selected.count(catalogTest.get())) continue;
      const std::string name = names_.testName(index, catalogTest->name);
      if (!choice_.keeps(name)) continue;
      auto [test, json] = addTest(index, name);
      test.record = catalogTestRecord(options_, program, *catalogTest, arguments, name);
      if (options_.checkArgs) {
        std::vector<std::string> checked = arguments;
        checked.push_back("-subtest=" + catalogTest->name);
        checkArgumentsOf(*program.catalog, checked, test.record, "vkt-run: " + style_.shown(name) + ": ");
      }
      pending_.push_back({&test, &json, name});
    }
  }

  // The test's run, to start in its turn; `runName` is its name in the reports.
  void queue(SuiteTest& test, JsonLines& json, const std::string& runName) {
    RunSinks sinks;
    sinks.json = &json;
    sinks.display = &display_.add(test.record.name);
    sinks.style = &style_;
    if (options_.verbose) sinks.echo = summaryStream_;
    sinks.echoName = runName;
    if (outputDir_.enabled()) {
      test.outputPath = outputDir_.take(style_.decoder.toUtf8(runName));
      sinks.opening = [this, &test](RunSinks& files) { outputDir_.open(test.outputPath, files); };
    }
    TestRun& run = runs_.emplace_back(test.record, RunLimits{options_.timeout, options_.stall}, sinks);
    testOf_[&run] = &test;
    order_.push_back(&run);
  }

  // --repeat: the test's next run, a run of its own named NAME#2, NAME#3, ... in the reports,
  // when the last one's end asks for it.
  void repeatAfter(SuiteTest& test) {
    const auto repetition = repetitions_.find(&test);
    if (repetition == repetitions_.end() || test.finished.outcome == Outcome::Skipped || receivedEndingSignal() ||
        !choice_.repeat->again(repetition->second.number, test.finished.exitCode != 0))
      return;
    test.retried = choice_.repeat->until == Repeat::Until::Pass;
    Repetition next = repetition->second;
    ++next.number;
    const std::string suffix = "#" + std::to_string(next.number);
    SuiteTest& again = tests_.emplace_back();
    again.program = test.program;
    again.junitPlace = junit_.expectIn(test.program);
    again.record = next.fresh;
    again.record.name += suffix;
    JsonLines& json = jsons_.emplace_back(jsonOut_, style_.decoder, next.jsonName + suffix);
    const std::string runName = next.jsonName + suffix;
    repetitions_[&again] = std::move(next);
    queue(again, json, runName);
  }

  // Its reports are written: the summary keeps what it needs, and the rest is released now.
  void finish(SuiteTest& test) {
    junit_.add(test.junitPlace, test.record);
    html_.add(test.record);
    if (!test.outputPath.empty()) outputDir_.close(std::exchange(test.outputPath, std::string()));
    test.finished = FinishedTest::of(test.record);
    if (options_.outputOnFailure && test.finished.outcome < Outcome::Answered)
      test.finished.failureOutput = failureOutputOf(test.record);
    // Moved out, not assigned over: an assigned string keeps its buffer, and the last line's may
    // be a MiB.
    const RunRecord released = std::move(test.record);
    display_.finished(test.finished);
  }

  const Options& options_;
  const RunChoice& choice_;
  const SuiteNames& names_;
  std::set<std::string> usedNames_;
  std::string sameName_;  // the first name two runs would have
  std::ostream* jsonOut_;
  JunitSpool& junit_;
  HtmlReport& html_;
  const TextStyle& style_;
  OutputDir& outputDir_;
  Stream summaryStream_;  // where the summary goes, and -v's lines
  SuiteDisplay display_;
  std::deque<SuiteTest> tests_;
  // The catalogs' tests added, not yet started, skipped or refused.
  struct Pending {
    SuiteTest* test;
    JsonLines* json;
    std::string jsonName;
  };
  std::vector<Pending> pending_;
  std::deque<JsonLines> jsons_;
  std::deque<TestRun> runs_;
  std::vector<TestRun*> order_;
  std::map<const TestRun*, SuiteTest*> testOf_;
  // --repeat: a test's record before its run, its name in the reports, and its run's number.
  struct Repetition {
    RunRecord fresh;
    std::string jsonName;
    std::size_t number;
  };
  std::map<const SuiteTest*, Repetition> repetitions_;
};

}  // namespace

std::deque<ProgramCatalog> suitePrograms(const Options& options) {
  std::deque<ProgramCatalog> programs;
  if (options.suitePath.empty()) {
    SuiteEntry entry;
    entry.program = options.test.front();
    entry.arguments.assign(options.test.begin() + 1, options.test.end());
    programs.push_back({std::move(entry), "", nullptr, {}});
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
  const NameChoice choice(options);
  const std::optional<Shard> shard = Shard::parsed(options.shard);
  for (const auto& program : programs) {
    const auto selected = selectedTests(choice, program, style);
    for (const auto& test : program.catalog->tests()) {
      if (!selected.count(test.get()) || (shard && !shard->holds(test->name))) continue;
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
  const auto start = Clock::now();
  const std::string startTime = utcTimestamp(std::chrono::system_clock::now());
  JunitSpool junit(reports.junitOut, junitSpoolPath(options.junitPath), style.decoder);
  if (std::string problem; !junit.open(problem)) {
    std::cerr << "vkt-run: " << problem << "\n";
    return kExitUsage;
  }
  const std::string titled = options.suitePath.empty() ? className(options.test.front()) : programNameOf(options.suitePath);
  HtmlReport html(reports.htmlOut, spoolPathFor(options.htmlPath, "html"), style.decoder, "vkt-run --all: " + titled);
  if (std::string problem; !html.open(problem)) {
    std::cerr << "vkt-run: " << problem << "\n";
    return kExitUsage;
  }
  OutputDir outputDir(options.outputDir);
  if (std::string problem; outputDir.enabled() && !outputDir.make(problem)) {
    std::cerr << "vkt-run: " << problem << "\n";
    return kExitUsage;
  }
  RunChoice choice;
  choice.shard = Shard::parsed(options.shard);
  choice.repeat = Repeat::parsed(options.repeat);
  if (!options.rerunFailedPath.empty()) {
    std::string problem;
    choice.rerun = testsNotPassedIn(options.rerunFailedPath, problem);
    if (!choice.rerun) {
      std::cerr << "vkt-run: --rerun-failed: " << problem << "\n";
      return kExitUsage;
    }
  }
  if (options.shuffle) {
    choice.shuffleSeed = options.seed.value_or(freshSeed());
    std::cerr << "vkt-run: --shuffle --seed " << *choice.shuffleSeed << "\n";
  }
  askCatalogs(options, programs, style);
  const bool nothingToRun = options.suitePath.empty() && !programs.front().catalog;
  std::vector<SuiteEntry> entries;
  for (const auto& program : programs) entries.push_back(program.entry);
  const SuiteNames names(entries, options.name);
  SuiteRun suite(options, choice, names, reports.jsonOut, junit, html, style, outputDir,
                 reports.summaryOut == &std::cout ? Stream::Output : Stream::Error);
  if (!suite.add(programs)) return kExitUsage;
  suite.run();
  if (reports.jsonOut) reports.jsonOut->flush();

  const std::vector<FinishedTest> all = suite.finished();
  SuiteEnd end = suiteEnd(suite.deciding(), receivedEndingSignal());
  if (all.empty() && !options.allowEmpty && end.exitCode == 0) {
    std::cerr << "vkt-run: no test selected (--allow-empty lets that pass)\n";
    end = {"no test selected", kExitNoTestSelected};
  }
  int exitCode = nothingToRun ? programs.front().failureExitCode : end.exitCode;
  if (!outputDir.good() && exitCode == 0) exitCode = kExitUsage;
  const std::vector<SummaryProgram> summary = suite.summary(programs);
  const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!nothingToRun) writeSuiteSummary(*reports.summaryOut, summary, runSeconds, end.verdict, style, options.quiet);
  if (reports.tapOut) writeTap(*reports.tapOut, summary, style.decoder);
  if (reports.jsonOut)
    writeSuiteJson(*reports.jsonOut, {&all, end.verdict, exitCode, startTime, runSeconds, options.shard, choice.shuffleSeed});
  junit.finish();
  html.finish();
  return exitCode;
}

}  // namespace vkt::tools
