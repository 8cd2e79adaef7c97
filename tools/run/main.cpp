// vkt-run: runs a diagnostic test executable the way the parent harness does, reading its
// standard output line by line, and reports what it saw; with --list and --all, the tests of
// its catalog.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "arguments/argument_check.h"
#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "cmdline/command_line_parameters.h"
#include "tools/common/protocol.h"
#include "tools/common/tool_command_line.h"
#include "tools/common/tool_version.h"
#include "tools/platform/library_text.h"
#include "tools/platform/run_system.h"
#include "tools/platform/tool_process.h"
#include "tools/run/catalog_answer.h"
#include "tools/run/end_record.h"
#include "tools/run/name_filter.h"
#include "tools/run/output_channel.h"
#include "tools/run/progress_display.h"
#include "tools/run/run_report.h"
#include "tools/run/test_run.h"

namespace vkt::tools {
namespace {

const char* const kInformationalOptions[] = {"-help", "-description", "-version", "-dictionary", "-catalog"};

struct Options {
  std::string launcher;
  std::string jsonPath;
  std::string junitPath;
  std::string transcriptPath;
  std::string replayPath;
  std::string catalogPath;
  std::string progress = "auto";
  std::string name;
  std::string encoding;
  std::string filter;
  std::string suitePath;
  double timeout = 0;
  double stall = 0;
  std::size_t jobs = 1;
  bool checkArgs = false;
  bool strict = false;
  bool failOnError = false;
  bool list = false;
  bool all = false;
  bool version = false;
  std::vector<std::string> test;  // program and its arguments
};

// One program of a suite and the arguments every one of its tests gets.
struct SuiteEntry {
  std::string program;
  std::vector<std::string> arguments;
};

class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "\nUsage: vkt-run [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --replay FILE [OPTIONS]\n"
           "       vkt-run --list [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --all [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --all --suite FILE [OPTIONS]\n";
  }
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& word : list) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string informationalOptionOf(const CommandLineParameters& parameters) {
  std::string found;
  for (const char* option : kInformationalOptions) {
    try {
      if (parameters.getBoolean(option, false)) found += (found.empty() ? "" : " ") + std::string(option);
    } catch (const std::invalid_argument&) {
      // Not a boolean: the library ends the test with its own failure; not an answer.
    }
  }
  return found;
}

bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

// The library finds the catalog beside argv[0], so a program named without a folder is
// started by the path PATH gives it, and a symlink by its target when the catalog lies there
// and not beside the link.
std::string resolveProgram(const std::string& given, std::string& note) {
  std::string path = given;
  if (std::filesystem::u8path(given).filename().u8string() == given) {
    if (auto found = searchedProgram(given)) {
      path = *found;
      note = "found through PATH";
    }
  }
  if (auto target = symlinkTarget(path); target && !isFile(catalogPathFor(path)) && isFile(catalogPathFor(*target))) {
    note = (note.empty() ? "" : note + ", ") + "the target of the symlink " + path;
    path = *target;
  }
  return path;
}

// Loads the catalog with the library's own loader and checks the arguments against it.
void checkArgumentsAgainstCatalog(const Options& options, RunRecord& record) {
  const std::string path = options.catalogPath.empty() ? catalogPathFor(record.program) : options.catalogPath;
  try {
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(libraryPath(path));
    std::vector<std::string> arguments(options.test.begin() + 1, options.test.end());
    record.argumentFindings = arguments::checkArguments(catalog, arguments);
  } catch (const DiagnosticCatalogParseError& failure) {
    record.catalogError = fromLibraryText(failure.what());
  }
  if (!record.catalogError.empty()) std::cerr << "vkt-run: catalog not loaded: " << record.catalogError << "\n";
  for (const auto& f : record.argumentFindings)
    std::cerr << "vkt-run: " << (f.violation ? "argument: " : "catalog note: ") << f.describe() << "\n";
}

// The report files, each opened before anything runs.
struct Reports {
  std::ofstream json;
  std::ofstream junit;
  std::ofstream transcript;
  std::ofstream end;  // the transcript's end record
  std::string endRecordPath;
  std::ostream* jsonOut = nullptr;

  bool open(const Options& options) {
    const auto openOne = [](std::ofstream& file, const std::string& path, const char* what) {
      file.open(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
      if (file) return true;
      std::cerr << "vkt-run: cannot write the " << what << " file " << path << ": " << std::strerror(errno) << "\n";
      return false;
    };
    if (options.jsonPath == "-") {
      jsonOut = &std::cout;
    } else if (!options.jsonPath.empty()) {
      if (!openOne(json, options.jsonPath, "JSON")) return false;
      jsonOut = &json;
    }
    if (!options.junitPath.empty() && !openOne(junit, options.junitPath, "JUnit")) return false;
    if (!options.transcriptPath.empty()) {
      endRecordPath = options.transcriptPath + ".end";
      if (!openOne(transcript, options.transcriptPath, "transcript") || !openOne(end, endRecordPath, "end record"))
        return false;
    }
    return true;
  }

  // Every report is written; false when one could not be.
  bool close(const Options& options) {
    bool good = true;
    const auto check = [&good](std::ofstream& file, const std::string& path, const char* what) {
      if (!file.is_open()) return;
      // A stream that failed earlier writes nothing more: its buffer is tried once more, so
      // that the reason is that of the failing write.
      errno = 0;
      const bool synced = file.rdbuf()->pubsync() == 0;
      const bool written = file.good() && synced;
      file.close();
      if (!written || file.fail()) {
        std::cerr << "vkt-run: cannot write the " << what << " file " << path
                  << (errno ? std::string(": ") + std::strerror(errno) : "") << "\n";
        good = false;
      }
    };
    check(json, options.jsonPath, "JSON");
    check(junit, options.junitPath, "JUnit");
    check(transcript, options.transcriptPath, "transcript");
    check(end, endRecordPath, "end record");
    return good;
  }
};

Terminal progressShown(const Options& options) {
  if (options.progress == "never") return Terminal::None;
  const Terminal terminal = standardErrorTerminal();
  return options.progress == "always" && terminal == Terminal::None ? Terminal::Escapes : terminal;
}

TextDecoder decoderFor(const Options& options) {
  if (!options.encoding.empty()) return *TextDecoder::named(options.encoding);
  if (const auto system = systemCodePage())
    if (auto decoder = TextDecoder::named(*system)) return *decoder;
  if (options.launcher.empty()) return *TextDecoder::named("UTF-8");
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  auto decoder = TextDecoder::named(TextDecoder::wineCodePageFor(locale));
  return decoder ? *decoder : *TextDecoder::named("1252");
}

// The usage mistakes no option check sees; empty when there is none.
std::string misuse(const Options& o) {
  const bool suite = o.all || o.list;
  if (!o.replayPath.empty()) {
    if (!o.test.empty()) return "--replay reads a transcript: no PROGRAM with it";
    if (!o.launcher.empty() || o.timeout > 0 || o.stall > 0 || o.checkArgs || o.strict || !o.catalogPath.empty() ||
        !o.transcriptPath.empty() || suite || !o.filter.empty() || o.jobs != 1 || !o.suitePath.empty())
      return "--replay cannot honour --launcher, --timeout, --stall, --check-args, --strict, --catalog, "
             "--transcript, --list, --all, --filter, --jobs or --suite: the run is over";
    return "";
  }
  if (o.list && o.all) return "--list and --all: choose one";
  if (!o.suitePath.empty() && !o.all) return "--suite goes with --all";
  if (!o.suitePath.empty() && !o.test.empty()) return "--suite names the programs: no PROGRAM with it";
  if (o.test.empty() && o.suitePath.empty()) return "no test executable given";
  if (o.strict && !o.checkArgs) return "--strict needs --check-args";
  if (suite && (!o.transcriptPath.empty() || o.checkArgs || !o.name.empty()))
    return "--transcript, --check-args and --name take one test: not with --list or --all";
  if (o.list && (!o.junitPath.empty() || o.stall > 0 || o.failOnError || o.jobs != 1))
    return "--list runs no test: --junit, --stall, --fail-on-error and --jobs do not apply";
  if (!suite && (!o.filter.empty() || o.jobs != 1)) return "--filter and --jobs go with --list or --all";
  if (o.jsonPath == "-" && !o.list) return "--json - (standard output) goes with --list; the summary is there";
  if (!o.encoding.empty() && !TextDecoder::named(o.encoding)) return "--encoding " + o.encoding + ": unknown code page";
  try {
    NameFilter check(o.filter);
  } catch (const std::length_error& error) {
    return std::string("--filter: ") + error.what();
  } catch (const std::invalid_argument& error) {
    return "--filter " + o.filter + ": " + error.what();
  }
  return "";
}

void writeJunitFile(Reports& reports, const std::vector<JunitSuite>& suites, const TextStyle& style) {
  if (reports.junit.is_open()) writeJunit(reports.junit, suites, style.decoder);
}

int runOne(const Options& options, Reports& reports, const TextStyle& style) {
  RunRecord record;
  record.failOnError = options.failOnError;
  ProgressDisplay display(progressShown(options));
  JsonLines json(reports.jsonOut, style.decoder, "");
  RunSinks sinks;
  sinks.json = &json;
  sinks.display = &display;
  sinks.showAnswer = true;
  sinks.style = &style;

  if (!options.replayPath.empty()) {
    std::ifstream transcript(std::filesystem::u8path(options.replayPath), std::ios::binary);
    std::ifstream end(std::filesystem::u8path(options.replayPath + ".end"), std::ios::binary);
    if (!transcript || !end) {
      std::cerr << "vkt-run: cannot read " << (transcript ? options.replayPath + ".end" : options.replayPath)
                << ": a replay needs the transcript and its end record\n";
      return kExitUsage;
    }
    record.name = options.name;
    try {
      readEndRecord(end, record);
    } catch (const std::exception& failure) {
      std::cerr << "vkt-run: " << options.replayPath << ".end: " << failure.what() << "\n";
      return kExitUsage;
    }
    record.command = {"--replay", options.replayPath};
    record.replayed = true;
    TestRun run(record, {}, sinks);
    run.replay(transcript);
  } else {
    record.program = resolveProgram(options.test.front(), record.programNote);
    std::vector<std::string> test = options.test;
    test.front() = record.program;
    record.command = words(options.launcher);
    record.command.insert(record.command.end(), test.begin(), test.end());
    // The library's own parameter set, so vkt-run sees what the test will see.
    const CommandLineParameters parameters(test);
    record.subtest = parameters.getOptional("-subtest", "");
    record.informationalOption = informationalOptionOf(parameters);
    record.name = !options.name.empty()                ? options.name
                  : !record.subtest.empty()             ? record.subtest
                  : !record.informationalOption.empty() ? record.informationalOption
                                                        : className(record.program);
    if (options.checkArgs) {
      if (record.informationalOption.empty()) {
        checkArgumentsAgainstCatalog(options, record);
      } else {
        std::cerr << "vkt-run: arguments not checked: " << record.informationalOption << " answers before any test runs\n";
      }
    }
    record.launchRefused = options.strict && (record.argumentViolations() > 0 || !record.catalogError.empty());
    if (record.launchRefused) {
      std::cerr << "vkt-run: --strict: the test is not started\n";
      json.start(record);
      json.summary(record);
      if (reports.end.is_open()) writeEndRecord(reports.end, record);
    } else {
      sinks.transcript = reports.transcript.is_open() ? &reports.transcript : nullptr;
      sinks.endRecord = reports.end.is_open() ? &reports.end : nullptr;
      TestRun run(record, {options.timeout, options.stall}, sinks);
      runTests({&run}, 1, [](TestRun&) {});
    }
  }
  if (!record.informationalOption.empty()) std::cout << "\n";
  writeSummary(std::cout, record, style);
  std::cout.flush();
  writeJunitFile(reports, {{record.program, {&record}}}, style);
  return record.exitCode();
}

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

// A program's catalog as it answers -catalog=true itself, through the launcher.
struct ProgramCatalog {
  SuiteEntry entry;
  std::string programNote;
  std::unique_ptr<DiagnosticCatalog> catalog;  // null when none could be had
  RunRecord answer;                            // then the program's could-not-start entry
  int failureExitCode = 0;                     // and the exit code of its -catalog=true run
};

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

// A test of a suite, or a program's could-not-start entry: its whole record until its reports
// are written, then only what the summary needs.
struct SuiteTest {
  std::size_t program = 0;  // its index among the suite's programs
  std::size_t junitPlace = 0;
  RunRecord record;
  FinishedTest finished;
};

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
  const NameFilter filter(options.filter);
  std::deque<SuiteTest> tests;
  std::deque<JsonLines> jsons;
  std::deque<TestRun> runs;
  std::vector<TestRun*> order;
  std::map<const TestRun*, SuiteTest*> testOf;
  ProgressDisplay display(progressShown(options));
  std::size_t done = 0;
  // Its reports are written: the summary keeps what it needs, and the rest is released now.
  const auto finishTest = [&](SuiteTest& test) {
    junit.add(test.junitPlace, test.record);
    test.finished = FinishedTest::of(test.record);
    // Moved out, not assigned over: an assigned string keeps its buffer, and the last line's may
    // be a MiB.
    const RunRecord released = std::move(test.record);
    ++done;
  };
  const auto addTest = [&](std::size_t program, const std::string& jsonName) -> std::pair<SuiteTest&, JsonLines&> {
    SuiteTest& test = tests.emplace_back();
    test.program = program;
    test.junitPlace = junit.expect();
    return {test, jsons.emplace_back(reports.jsonOut, style.decoder, jsonName)};
  };
  for (std::size_t index = 0; index < programs.size(); ++index) {
    ProgramCatalog& program = programs[index];
    junit.beginSuite(program.entry.program);
    if (!program.catalog) {
      auto [test, json] = addTest(index, className(program.entry.program));
      test.record = std::move(program.answer);
      json.start(test.record);
      json.summary(test.record);
      finishTest(test);
      continue;
    }
    std::vector<std::string> arguments;
    for (const auto& argument : program.entry.arguments)
      if (argument.rfind("-subtest=", 0) != 0) arguments.push_back(argument);
    const auto selected = selectedTests(filter, program, style);
    for (const auto& catalogTest : program.catalog->tests()) {
      if (!selected.count(catalogTest.get())) continue;
      auto [test, json] = addTest(index, programs.size() > 1 ? className(program.entry.program) + "/" + catalogTest->name
                                                             : catalogTest->name);
      RunRecord& record = test.record;
      record.failOnError = options.failOnError;
      record.program = program.entry.program;
      record.programNote = program.programNote;
      record.subtest = record.name = catalogTest->name;
      record.command = words(options.launcher);
      record.command.push_back(record.program);
      record.command.insert(record.command.end(), arguments.begin(), arguments.end());
      record.command.push_back("-subtest=" + catalogTest->name);
      record.skipReason = missingRequiredArguments(*program.catalog, *catalogTest, arguments);
      if (!record.skipReason.empty()) {
        json.start(record);
        json.summary(record);
        finishTest(test);
        continue;
      }
      RunSinks sinks;
      sinks.json = &json;
      sinks.display = &display;
      sinks.drivesBar = false;
      sinks.style = &style;
      TestRun& run = runs.emplace_back(record, RunLimits{options.timeout, options.stall}, sinks);
      testOf[&run] = &test;
      order.push_back(&run);
    }
  }
  const std::size_t total = tests.size();
  const auto start = Clock::now();
  runTests(order, options.jobs, [&](TestRun& run) {
    finishTest(*testOf.at(&run));
    display.setPercent(static_cast<unsigned>(total ? done * 100 / total : 100));
    display.setMessage(std::to_string(done) + " of " + std::to_string(total) + " tests done");
  });
  display.clear();
  if (reports.jsonOut) reports.jsonOut->flush();

  std::vector<FinishedTest> all;
  for (const auto& test : tests) all.push_back(test.finished);
  const FinishedTest* decisive = decisiveTest(all);
  // Windows takes Ctrl+C at any time: one that came between two tests interrupted no test, but
  // it cancelled the rest, and a suite of passes and skips must not end as passed.
  const int endingSignal = receivedEndingSignal();
  const bool interruptedBetweenTests = endingSignal && (!decisive || decisive->outcome > Outcome::Interrupted);
  const bool good = !interruptedBetweenTests && (!decisive || decisive->outcome >= Outcome::Answered);
  const std::string verdict = interruptedBetweenTests ? verdictName(Outcome::Interrupted)
                              : good                  ? "passed"
                                                      : verdictName(decisive->outcome);
  const int exitCode = nothingToRun              ? programs.front().failureExitCode
                       : interruptedBetweenTests ? 128 + endingSignal
                                                 : suiteExitCode(all);
  if (!nothingToRun) {
    std::cout << "vkt-run --all:";
    for (const auto& program : programs) {
      std::vector<std::string> shown = words(options.launcher);
      shown.push_back(program.entry.program);
      shown.insert(shown.end(), program.entry.arguments.begin(), program.entry.arguments.end());
      std::cout << (programs.size() > 1 ? "\n  " : " ") << style.shown(joined(shown));
      if (!program.programNote.empty()) std::cout << " (" << program.programNote << ")";
    }
    std::cout << '\n';
    for (std::size_t index = 0; index < programs.size(); ++index) {
      if (programs.size() > 1) std::cout << className(programs[index].entry.program) << ":\n";
      for (const auto& test : tests)
        if (test.program == index) writeSuiteLine(std::cout, test.finished, style);
    }
    std::size_t counts[static_cast<std::size_t>(Outcome::Skipped) + 1] = {};
    for (const FinishedTest& test : all) ++counts[static_cast<std::size_t>(test.outcome)];
    std::string tally;
    for (Outcome o : {Outcome::Passed, Outcome::Failed, Outcome::Crashed, Outcome::ProtocolError, Outcome::ErrorReported,
                      Outcome::TimedOut, Outcome::Stalled, Outcome::CouldNotStart, Outcome::Interrupted,
                      Outcome::Answered, Outcome::Skipped}) {
      const std::size_t n = counts[static_cast<std::size_t>(o)];
      if (n == 0) continue;
      const std::string name = verdictName(o);
      tally += (tally.empty() ? "" : ", ") + std::to_string(n) + " " + name;
    }
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2f s", std::chrono::duration<double>(Clock::now() - start).count());
    std::cout << "tests:           " << total << (tally.empty() ? "" : ": " + tally) << '\n';
    std::cout << "run time:        " << elapsed << '\n';
    std::cout << "verdict:         " << verdict << '\n';
    std::cout.flush();
  }
  if (reports.jsonOut) {
    *reports.jsonOut << nlohmann::ordered_json{{"type", "suite"},
                                               {"tests", total},
                                               {"verdict", verdict},
                                               {"vktRunExitCode", exitCode}}
                            .dump()
                     << '\n';
  }
  junit.finish();
  return exitCode;
}

// A plain range message, where CLI11's own would print the type's whole range.
CLI::Validator positive(const char* what) {
  return CLI::Validator(
      [what](std::string& value) {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(number > 0) || number > 1e9) return std::string(what);
        return std::string();
      },
      "");
}

int run(std::vector<std::string> arguments) {
  Options options;
  CLI::App app{"Runs a diagnostic test executable as its parent harness would: reads its standard output "
               "line by line, shows its progress, and prints a summary of results, errors and protocol "
               "errors. With --list, prints the tests of the program's catalog; with --all, runs each of them "
               "as -subtest=NAME with the given ARGS and prints one summary for all.",
               "vkt-run"};
  app.allow_windows_style_options(false);  // /path/to/test is a program, never an option
  app.formatter(std::make_shared<UsageFormatter>());
  app.footer(exitCodeTable() + "\nSee docs/vkt-run.md or vkt-run(1) for every option and its bounds.");
  app.prefix_command();  // everything from the program on belongs to the test
  app.add_flag("--version", options.version, "Print vkt-run's version and end");
  app.add_option("--launcher", options.launcher,
                 "Program that starts the test, e.g. /usr/lib/wine/wine64 for a Windows executable "
                 "(split at blanks)")
      ->type_name("CMD");
  app.add_option("--json", options.jsonPath,
                 "Write the events and the summary as JSON Lines to FILE as they happen (with --list: the tests; "
                 "- for standard output)")
      ->type_name("FILE");
  app.add_option("--junit", options.junitPath, "Write a JUnit XML report to FILE")->type_name("FILE");
  app.add_option("--transcript", options.transcriptPath,
                 "Keep the test's raw standard output in FILE, and how the run ended in FILE.end")
      ->type_name("FILE");
  app.add_option("--replay", options.replayPath, "Read a transcript FILE and its FILE.end instead of running a test")
      ->type_name("FILE");
  app.add_option("--timeout", options.timeout, "End the test when it runs longer than S seconds (each test with --all)")
      ->type_name("S")
      ->check(positive("must be a number of seconds above 0"));
  app.add_option("--stall", options.stall, "End the test when it writes no line for S seconds")
      ->type_name("S")
      ->check(positive("must be a number of seconds above 0"));
  app.add_flag("--fail-on-error", options.failOnError,
               "A LogError line fails the run even when the test exits with 0 (exit code 123)");
  app.add_flag("--check-args", options.checkArgs,
               "Check -subtest and the test's arguments against the catalog beside the program first");
  app.add_flag("--strict", options.strict, "With --check-args: do not start the test when a check fails");
  app.add_option("--catalog", options.catalogPath, "The catalog FILE for --check-args (default: beside the program)")
      ->type_name("FILE");
  app.add_option("--name", options.name, "The testcase NAME in the reports (default: the -subtest value)")
      ->type_name("NAME");
  app.add_option("--encoding", options.encoding,
                 "The CODEPAGE of the test's texts: UTF-8, 1252, 932, ... (default: UTF-8; with --launcher the "
                 "ANSI code page wine takes from the locale)")
      ->type_name("CODEPAGE");
  app.add_option("--progress", options.progress, "Progress bar on standard error: WHEN is auto (on a terminal), always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_flag("--list", options.list, "Print the tests of the program's catalog, from its own -catalog=true answer");
  app.add_flag("--all", options.all, "Run every test of the program's catalog, each as -subtest=NAME with ARGS");
  app.add_option("--suite", options.suitePath,
                 "With --all: the programs to run from FILE, one per line: PROGRAM [ARGS...]; # starts a comment")
      ->type_name("FILE");
  app.add_option("--filter", options.filter, "With --list or --all: only the tests whose name REGEX matches")
      ->type_name("REGEX");
  app.add_option("-j,--jobs", options.jobs, "With --all: run N tests at once")
      ->type_name("N")
      ->check(positive("must be a whole number above 0"));
  if (const auto stop = parseToolArguments(app, arguments)) return *stop;
  if (options.version) {
    std::cout << versionText("vkt-run") << '\n';
    return 0;
  }
  options.test = app.remaining();
  if (!options.test.empty() && options.test.front() == "--") {
    options.test.erase(options.test.begin());
  } else if (!options.test.empty() && options.test.front().rfind("-", 0) == 0) {
    // Parsing stops at the first word it does not know; before the program that is a typo.
    std::cerr << "vkt-run: unknown option " << options.test.front() << "\n";
    return kExitUsage;
  }
  if (const std::string problem = misuse(options); !problem.empty()) {
    std::cerr << "vkt-run: " << problem << "\n" << (options.test.empty() && options.replayPath.empty() &&
                                                           options.suitePath.empty()
                                                       ? app.help()
                                                       : std::string("Run vkt-run --help for more.\n"));
    return kExitUsage;
  }
  const TextStyle style{decoderFor(options)};

  std::deque<ProgramCatalog> programs;
  if (options.list || options.all) {
    if (!options.suitePath.empty()) {
      std::string problem;
      for (auto& entry : readSuiteFile(options.suitePath, problem)) programs.push_back({std::move(entry), "", nullptr, {}});
      if (!problem.empty()) {
        std::cerr << "vkt-run: " << problem << "\n";
        return kExitUsage;
      }
    } else {
      programs.push_back({{options.test.front(), {options.test.begin() + 1, options.test.end()}}, "", nullptr, {}});
    }
  }
  Reports reports;
  if (!reports.open(options)) return kExitUsage;
  int exitCode = 0;
  if (options.list || options.all) {
    exitCode = options.list ? runList(options, programs, reports, style) : runSuite(options, programs, reports, style);
  } else {
    exitCode = runOne(options, reports, style);
  }
  if (!reports.close(options) && exitCode == 0) exitCode = kExitUsage;
  return exitCode;
}

}  // namespace
}  // namespace vkt::tools

int main(int argc, char** argv) {
  // Ending signals are taken over first, so one that comes early still ends the test's
  // group and leaves the reports written.
  vkt::tools::takeOverSignals();
  std::vector<std::string> arguments = vkt::tools::startTool(argc, argv);
  // No reader of vkt-run's own output can hold up a run, nor its end.
  vkt::tools::takeOverStandardStreams();
  // The channel checks vkt-run's own output: finishTool's stdio check is for the other tools.
  return vkt::tools::finishStandardStreams(
      vkt::tools::runGuarded("vkt-run", [&] { return vkt::tools::run(std::move(arguments)); }));
}
