// vkt-run: runs a diagnostic test executable the way the parent harness does, reading its
// standard output line by line, and reports what it saw; with --list and --all, the tests of
// its catalog. Here: one test run or replayed, and the order of the steps; the command line is
// read in run_options, the reports opened and closed in report_files, --list and --all run in
// suite_runner and summed up in run_summary.
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "cmdline/command_line_parameters.h"
#include "tools/common/tool_command_line.h"
#include "tools/platform/library_text.h"
#include "tools/platform/run_system.h"
#include "tools/platform/tool_process.h"
#include "tools/run/catalog_answer.h"
#include "tools/run/console_style.h"
#include "tools/run/end_record.h"
#include "tools/run/html_report.h"
#include "tools/run/output_channel.h"
#include "tools/run/progress_display.h"
#include "tools/run/report_files.h"
#include "tools/run/report_merge.h"
#include "tools/run/run_options.h"
#include "tools/run/run_report.h"
#include "tools/run/run_summary.h"
#include "tools/run/suite_runner.h"
#include "tools/run/tap_report.h"
#include "tools/run/test_command.h"
#include "tools/run/test_run.h"

namespace vkt::tools {
namespace {

// These are the options informationalOptionOf looks for. An option missing from the list would
// make runOne treat the run as an ordinary test: named by its program and, with --check-args,
// checked against the catalog.
const char* const kInformationalOptions[] = {"-help", "-description", "-version", "-dictionary", "-catalog"};

// Collects each informational option that is switched on, in the order of the table: -version and
// -help together give "-help -version". An empty result means that the run is an ordinary test,
// which runOne relies on for the name and for the argument check.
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

// Loads the catalog with the library's own loader and checks the arguments against it.
void checkArgumentsAgainstCatalog(const Options& options, RunRecord& record) {
  const std::string path = options.catalogPath.empty() ? catalogPathFor(record.program) : options.catalogPath;
  try {
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(libraryPath(path));
    checkArgumentsOf(catalog, {options.test.begin() + 1, options.test.end()}, record, "vkt-run: ");
  } catch (const DiagnosticCatalogParseError& failure) {
    record.catalogError = fromLibraryText(failure.what());
    std::cerr << "vkt-run: catalog not loaded: " << record.catalogError << "\n";
  }
}

// --replay: the run of a transcript and its end record; the exit code to end with at once
// when one of them cannot be read.
std::optional<int> replayTranscript(const Options& options, RunRecord& record, const RunSinks& sinks) {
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
  return std::nullopt;
}

// The test of the command line, its arguments checked first with --check-args; with --strict
// a failed check keeps it from starting.
void runCommandLineTest(const Options& options, Reports& reports, RunRecord& record, RunSinks sinks, JsonLines& json) {
  record.program = resolveProgram(options.test.front(), record.programNote);
  std::vector<std::string> test = options.test;
  test.front() = record.program;
  record.command = words(options.launcher);
  record.command.insert(record.command.end(), test.begin(), test.end());
  // The library's own parameter set, so vkt-run sees what the test will see.
  const CommandLineParameters parameters(test);
  record.subtest = parameters.getOptional("-subtest", "");
  record.device = parameters.getOptional("-dev", "");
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
    return;
  }
  sinks.transcript = reports.transcript.is_open() ? &reports.transcript : nullptr;
  sinks.endRecord = reports.end.is_open() ? &reports.end : nullptr;
  TestRun run(record, {options.timeout, options.stall}, sinks);
  runTests({&run}, 1, [](TestRun&) {});
}

int runOne(const Options& options, Reports& reports, const TextStyle& style) {
  const std::string titled = options.replayPath.empty() ? className(options.test.front()) : programNameOf(options.replayPath);
  HtmlReport html(reports.htmlOut, spoolPathFor(options.htmlPath, "html"), style.decoder, "vkt-run: " + titled);
  if (std::string problem; !html.open(problem)) {
    std::cerr << "vkt-run: " << problem << "\n";
    return kExitUsage;
  }
  RunRecord record;
  record.failOnError = options.failOnError;
  ProgressDisplay display(progressShown(options));
  JsonLines json(reports.jsonOut, style.decoder, "");
  RunSinks sinks;
  sinks.json = &json;
  sinks.display = &display;
  sinks.showAnswer = true;
  if (reports.summaryOut != &std::cout) sinks.answerStream = Stream::Error;
  if (options.verbose) sinks.echo = sinks.answerStream;
  sinks.style = &style;
  if (options.replayPath.empty()) {
    runCommandLineTest(options, reports, record, sinks, json);
  } else if (const auto refused = replayTranscript(options, record, sinks)) {
    return *refused;
  }
  if (!record.informationalOption.empty()) *reports.summaryOut << "\n";
  writeRunSummary(*reports.summaryOut, record, style, options.quiet);
  reports.summaryOut->flush();
  if (reports.junitOut) {
    // A replay tells of the run its transcript holds.
    const std::string command = record.replayed ? record.replayOf : joined(record.command);
    const auto program = command.find(record.program + " ");
    const std::string arguments = program == std::string::npos ? "" : command.substr(program + record.program.size() + 1);
    writeJunit(*reports.junitOut, {className(record.program), record.program, command, arguments, "", record.device},
               record, style.decoder);
  }
  if (reports.tapOut) {
    SummaryProgram program;
    program.program = record.program;
    const FinishedTest finished = FinishedTest::of(record);
    program.tests = {&finished};
    writeTap(*reports.tapOut, {program}, style.decoder);
  }
  html.add(record);
  html.finish();
  return record.exitCode();
}

int run(std::vector<std::string> arguments) {
  Options options;
  if (const auto stop = readOptions(std::move(arguments), options)) return *stop;
  if (!options.mergePaths.empty()) return runMerge(options);
  const bool suite = options.list || options.all;
  std::deque<ProgramCatalog> programs;
  if (suite) {
    programs = suitePrograms(options);
    if (programs.empty()) return kExitUsage;
  }
  Reports reports;
  if (!reports.open(options)) return kExitUsage;
  const TextStyle style{decoderFor(options),
                        colourShown(options.color, reports.summaryOut == &std::cout ? Stream::Output : Stream::Error)};
  int exitCode = !suite        ? runOne(options, reports, style)
                 : options.list ? runList(options, programs, reports, style)
                                : runSuite(options, programs, reports, style);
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
