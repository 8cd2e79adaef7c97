/*
 * Turns the command line into an Options value and refuses combinations that make no sense before
 * anything runs. readOptions lets CLI11 fill the fields, takes what is left over as the test's
 * program and arguments, and passes the result to misuse for the rules that span several options.
 * progressShown and decoderFor then work out settings from the accepted options, and decoderFor
 * relies on misuse having checked the encoding's name.
 */
#include "tools/run/run_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "tools/common/tool_command_line.h"
#include "tools/common/tool_version.h"
#include "tools/platform/run_system.h"
#include "tools/run/name_filter.h"
#include "tools/run/run_report.h"
#include "tools/run/suite_names.h"
#include "tools/run/test_selection.h"

namespace vkt::tools {
namespace {

// Replaces CLI11's generated usage line, which would show one form only, by the forms vkt-run has.
// The arguments of make_usage are not needed, as the text is fixed.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "\nUsage: vkt-run [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --replay FILE [OPTIONS]\n"
           "       vkt-run --list [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --all [OPTIONS] PROGRAM [ARGS...]\n"
           "       vkt-run --all --suite FILE [OPTIONS]\n"
           "       vkt-run --merge REPORT... [--json FILE] [--junit FILE] [--tap FILE] [--html FILE]\n";
  }
};

// A plain range message, where CLI11's own would print the type's whole range.
CLI::Validator positive(const char* what) {
  // The lambda keeps the pointer, not a copy of the text, so `what` must live as long as the
  // validator; the callers pass string literals. An empty result means the value is accepted, any
  // other text is the error message.
  return CLI::Validator(
      [what](std::string& value) {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        // The whole word must be a number: 30 passes, 30s stops strtod at the s and is refused.
        // Writing !(number > 0) instead of number <= 0 also refuses nan, for which every
        // comparison is false, and the upper bound refuses inf.
        if (value.empty() || *end != '\0' || !(number > 0) || number > 1e9) return std::string(what);
        return std::string();
      },
      "");
}

// Each option is bound to its field by reference, so `options` must outlive the parsing. A field
// whose option is not given keeps its default, and misuse relies on that to tell which options
// were used.
void addOptions(CLI::App& app, Options& options) {
  app.allow_windows_style_options(false);  // /path/to/test is a program, never an option
  app.formatter(std::make_shared<UsageFormatter>());
  app.footer(exitCodeTable() +
             "\nSee vkt-run(1), or vkt-run.md in the installed documentation (/usr/share/doc/vkt-sdk; "
             "share/doc/vkt-sdk in the Windows SDK zip), for every option and its bounds.");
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
  app.add_option("--junit", options.junitPath, "Write a JUnit XML report to FILE (- for standard output)")
      ->type_name("FILE");
  app.add_option("--tap", options.tapPath, "Write a TAP version 13 report to FILE (- for standard output)")
      ->type_name("FILE");
  app.add_option("--html", options.htmlPath,
                 "Write an HTML report to FILE, one self-contained page to look at in a browser (- for standard "
                 "output)")
      ->type_name("FILE");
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
  app.add_flag("--strict", options.strict, "With --check-args: do not start the test (with --all: any test) when a check fails");
  app.add_option("--catalog", options.catalogPath, "The catalog FILE for --check-args (default: beside the program)")
      ->type_name("FILE");
  app.add_option("--name", options.name,
                 "The testcase NAME in the reports (default: the -subtest value); with --all a template of "
                 "{test}, {label}, {device} and {program} that gives each run its own name")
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
                 "With --all: the programs to run from FILE, one per line: [LABEL] PROGRAM [ARGS...]; # starts a comment")
      ->type_name("FILE");
  app.add_option("--filter", options.filter, "With --list or --all: only the tests whose name REGEX matches")
      ->type_name("REGEX");
  app.add_option("--exclude", options.exclude,
                 "With --list or --all: leave out the tests whose name REGEX matches (as --filter)")
      ->type_name("REGEX");
  app.add_flag("--allow-empty", options.allowEmpty,
               "With --all: a selection of no test is passed, not an error (exit code 117)");
  app.add_option("--rerun-failed", options.rerunFailedPath,
                 "With --all: only the tests whose verdict in the JSON Lines report FILE was not passed, answered "
                 "or skipped")
      ->type_name("FILE");
  // Kept as text here, like --repeat, --filter and --exclude; misuse tries the parsing, so that a
  // bad value gets a message that quotes it or gives the reason.
  app.add_option("--shard", options.shard,
                 "With --list or --all: only part K of N (K = 0 ... N-1) of a split of the tests by name")
      ->type_name("K/N");
  app.add_flag("--shuffle", options.shuffle, "With --all: start the tests in a random order (the seed is printed)");
  // The field is an optional, so that a given seed of 0 still differs from no seed at all.
  app.add_option("--seed", options.seed, "With --shuffle: the seed N of the order, which it then repeats")
      ->type_name("N")
      // CLI11 would take -1 for 2^64 - 1.
      ->check(CLI::Validator(
          [](std::string& value) {
            return value.find_first_not_of("0123456789") == std::string::npos ? std::string()
                                                                               : std::string("must be a whole number");
          },
          ""));
  app.add_option("--repeat", options.repeat,
                 "With --all: run each test N times, or up to N times until it fails (until-fail:N) or passes "
                 "(until-pass:N); each run is named NAME#2, NAME#3, ... after the first")
      ->type_name("MODE");
  app.add_flag("--fail-fast", options.failFast,
               "With --all: after the first test that fails, start no other and end those running (skipped)");
  // Takes one or more words, so the paths after --merge land in mergePaths and not in the test's
  // command line. A word that is still left over ends up in options.test, which misuse refuses by
  // its name.
  app.add_option("--merge", options.mergePaths,
                 "Join the JSON Lines REPORTs of runs and suites (any host, shard or platform) into one summary "
                 "and the reports asked for, with a suite's verdict and exit code")
      ->type_name("REPORT...")
      ->expected(1, -1);
  app.add_option("--output-dir", options.outputDir,
                 "With --all: keep each test's transcript and end record in folder DIR, named by the run's name, "
                 "for --replay")
      ->type_name("DIR");
  app.add_flag("--output-on-failure", options.outputOnFailure,
               "With --all: show the strings, errors and standard error tail of each test that fails in the summary");
  app.add_flag("-q,--quiet", options.quiet, "Print only the failures, the counts and the verdict");
  app.add_flag("-v,--verbose", options.verbose,
               "Print every line of the test's output as it arrives, after the run's name in brackets");
  app.add_option("--color", options.color,
                 "Colour the verdicts: WHEN is auto (on a terminal, unless NO_COLOR is set), always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  // The check sees the text before it is converted to the field's type, so 0 and negative numbers
  // get this message.
  app.add_option("-j,--jobs", options.jobs, "With --all: run N tests at once")
      ->type_name("N")
      ->check(positive("must be a whole number above 0"));
}

// The usage mistakes no option check sees; empty when there is none.
std::string misuse(const Options& o) {
  // The checks run from the widest mode to the single option, and the first that applies gives the
  // one message shown. --merge and --replay come first because each rules out most other options
  // and can say so in one sentence, where the later checks would name a detail.
  const bool suite = o.all || o.list;
  if (!o.mergePaths.empty()) {
    if (!o.test.empty()) return "--merge joins reports: " + o.test.front() + " is no option of it";
    // A field that differs from its default stands for an option that was given, so -j 1 passes
    // unnoticed. --seed is not in this list, but the check that it needs --shuffle refuses it
    // further down. After this block a merge goes on to the general checks, such as the one for
    // reports that share standard output.
    if (suite || !o.replayPath.empty() || !o.launcher.empty() || o.timeout > 0 || o.stall > 0 || o.checkArgs ||
        o.strict || !o.catalogPath.empty() || !o.transcriptPath.empty() || !o.name.empty() || !o.encoding.empty() ||
        !o.filter.empty() || !o.suitePath.empty() || !o.exclude.empty() || !o.rerunFailedPath.empty() ||
        !o.shard.empty() || !o.repeat.empty() || o.shuffle || o.failFast || o.failOnError || o.jobs != 1 ||
        !o.outputDir.empty() || o.outputOnFailure || o.verbose)
      return "--merge joins finished runs: only --json, --junit, --tap, --html, --allow-empty, --quiet and --color go "
             "with it";
  }
  if (!o.replayPath.empty()) {
    if (!o.test.empty()) return "--replay reads a transcript: no PROGRAM with it";
    if (!o.launcher.empty() || o.timeout > 0 || o.stall > 0 || o.checkArgs || o.strict || !o.catalogPath.empty() ||
        !o.transcriptPath.empty() || suite || !o.filter.empty() || o.jobs != 1 || !o.suitePath.empty())
      return "--replay cannot honour --launcher, --timeout, --stall, --check-args, --strict, --catalog, "
             "--transcript, --list, --all, --filter, --jobs or --suite: the run is over";
    if (!o.outputDir.empty() || o.outputOnFailure) return "--output-dir and --output-on-failure go with --all";
    if (!o.exclude.empty() || !o.rerunFailedPath.empty() || !o.shard.empty() || o.shuffle || o.allowEmpty ||
        o.failFast || !o.repeat.empty())
      return "--replay cannot honour --exclude, --rerun-failed, --shard, --shuffle, --allow-empty, --fail-fast or "
             "--repeat: the run is over";
    // A replay ends its checks here: those below are about starting or choosing tests.
    return "";
  }
  if (o.list && o.all) return "--list and --all: choose one";
  if (!o.suitePath.empty() && !o.all) return "--suite goes with --all";
  if (!o.suitePath.empty() && !o.test.empty()) return "--suite names the programs: no PROGRAM with it";
  // A suite file and --merge bring their own input, so only a plain run, --list or --all without
  // --suite needs a program here.
  if (o.test.empty() && o.suitePath.empty() && o.mergePaths.empty()) return "no test executable given";
  if (o.strict && !o.checkArgs) return "--strict needs --check-args";
  if (suite && !o.transcriptPath.empty()) return "--transcript takes one test: not with --list or --all";
  if (o.list && !o.name.empty()) return "--list runs no test: --name does not apply";
  // Only with --all is the name a template, so only then are its placeholders checked; this
  // happens before the first test starts.
  if (o.all && !o.name.empty())
    if (const auto problem = nameTemplateProblem(o.name)) return "--name " + o.name + ": " + *problem;
  if (o.list && o.checkArgs) return "--list runs no test: --check-args does not apply";
  if (suite && !o.catalogPath.empty()) return "--catalog names one test's catalog: with --all each program's own is read";
  if (o.list && (!o.junitPath.empty() || !o.tapPath.empty() || o.stall > 0 || o.failOnError || o.jobs != 1))
    return "--list runs no test: --junit, --tap, --stall, --fail-on-error and --jobs do not apply";
  if (!suite && (!o.filter.empty() || o.jobs != 1)) return "--filter and --jobs go with --list or --all";
  if (o.list && !o.htmlPath.empty()) return "--list runs no test: --html does not apply";
  // Each comparison counts as 0 or 1, so the sum is the number of reports sent to standard output:
  // --json - with --tap - gives 2 and is refused, one of them alone gives 1.
  if ((o.jsonPath == "-") + (o.junitPath == "-") + (o.tapPath == "-") + (o.htmlPath == "-") > 1)
    return "--json -, --junit -, --tap - and --html -: one report at a time on standard output";
  // decoderFor looks up the same name again and uses the result without a check, so an unknown
  // name must be refused here.
  if (!o.encoding.empty() && !TextDecoder::named(o.encoding)) return "--encoding " + o.encoding + ": unknown code page";
  // --allow-empty is the one option of this group that also goes with --merge, hence its own
  // condition.
  if (!o.all && (!o.rerunFailedPath.empty() || (o.allowEmpty && o.mergePaths.empty()) || o.shuffle || o.failFast || !o.repeat.empty()))
    return "--rerun-failed, --allow-empty, --shuffle, --fail-fast and --repeat go with --all";
  if (!o.all && (!o.outputDir.empty() || o.outputOnFailure)) return "--output-dir and --output-on-failure go with --all";
  if (o.quiet && o.verbose) return "-q and -v: choose one";
  if (!o.repeat.empty() && !Repeat::parsed(o.repeat))
    return "--repeat " + o.repeat + ": must be N, until-fail:N or until-pass:N, with N above 0";
  if (!suite && (!o.exclude.empty() || !o.shard.empty())) return "--exclude and --shard go with --list or --all";
  if (o.seed && !o.shuffle) return "--seed goes with --shuffle";
  if (!o.shard.empty() && !Shard::parsed(o.shard))
    return "--shard " + o.shard + ": must be K/N, whole numbers with 0 <= K < N";
  // Each pattern is compiled only to see whether NameFilter throws. The message for a length_error
  // leaves the pattern out, since it would be too long to show; an invalid_argument quotes it
  // before the reason.
  for (const auto& [option, pattern] : {std::pair{"--filter", &o.filter}, std::pair{"--exclude", &o.exclude}}) {
    try {
      NameFilter check(*pattern);
    } catch (const std::length_error& error) {
      return std::string(option) + ": " + error.what();
    } catch (const std::invalid_argument& error) {
      return std::string(option) + " " + *pattern + ": " + error.what();
    }
  }
  return "";
}

// Everything after PROGRAM is the test's; one of vkt-run's own options there is most likely
// misplaced, so it is said, but it still goes to the test (`--` before PROGRAM silences this).
void warnOfOwnOptionsAfterProgram(const CLI::App& app, const std::vector<std::string>& test) {
  // Starts at the second word, since the first is the program itself. The list must not be empty,
  // or begin() + 1 would pass the end; readOptions calls this only after testing that.
  for (auto word = test.begin() + 1; word != test.end(); ++word) {
    // Cuts off a value joined with =, so --timeout=5 is compared as --timeout; a word without =
    // stays whole.
    const std::string name = word->substr(0, word->find('='));
    for (const CLI::Option* option : app.get_options()) {
      // The test for a leading dash keeps plain words, such as a file name equal to an option's
      // name, from being reported.
      if (!option->check_name(name) || name.rfind("-", 0) != 0) continue;
      std::cerr << "vkt-run: warning: " << name << " after the program goes to the test, not to vkt-run "
                << "(-- before the program says that is meant)\n";
      // One warning per word is enough, so the other options are not tried.
      break;
    }
  }
}

}  // namespace

// The order matters: parsing first, then --version, then the split of the leftover words, then
// misuse, which needs options.test to be filled. An exit code is returned when the program should
// end at once, and nothing when it should go on.
std::optional<int> readOptions(std::vector<std::string> arguments, Options& options) {
  CLI::App app{"Runs a diagnostic test executable as its parent harness would: reads its standard output "
               "line by line, shows its progress, and prints a summary of results, errors and protocol "
               "errors. With --list, prints the tests of the program's catalog; with --all, runs each of them "
               "as -subtest=NAME with the given ARGS and prints one summary for all.",
               "vkt-run"};
  addOptions(app, options);
  if (const auto stop = parseToolArguments(app, arguments)) return *stop;
  // Answered before the usage checks, because --version alone would otherwise be refused for
  // naming no program.
  if (options.version) {
    std::cout << versionText("vkt-run") << '\n';
    return 0;
  }
  options.test = app.remaining();
  // A leading -- says that the rest belongs to the test. It is removed so that test.front() is the
  // program for the code that follows, and no warning is given about options behind it.
  if (!options.test.empty() && options.test.front() == "--") {
    options.test.erase(options.test.begin());
  } else if (!options.test.empty() && options.test.front().rfind("-", 0) != 0) {
    warnOfOwnOptionsAfterProgram(app, options.test);
  } else if (!options.test.empty() && options.test.front().rfind("-", 0) == 0) {
    // Parsing stops at the first word it does not know; before the program that is a typo.
    std::cerr << usageErrorText("vkt-run", "unknown option " + options.test.front());
    return kExitUsage;
  }
  if (const std::string problem = misuse(options); !problem.empty()) {
    // When no kind of input was named at all, the user gets the full help after the problem; in
    // the other cases the message alone, in the usual usage error form, is more useful.
    if (options.test.empty() && options.replayPath.empty() && options.suitePath.empty() && options.mergePaths.empty())
      std::cerr << "vkt-run: " << problem << "\n" << app.help();
    else
      std::cerr << usageErrorText("vkt-run", problem);
    return kExitUsage;
  }
  return std::nullopt;
}

Terminal progressShown(const Options& options) {
  // --progress always is not stopped by -q or -v; only auto gives way to them. CLI11 has already
  // limited the value to auto, always and never.
  if (options.progress == "never" || (options.progress == "auto" && (options.quiet || options.verbose)))
    return Terminal::None;
  const Terminal terminal = standardErrorTerminal();
  // always draws the bar even when standard error is no terminal, such as a pipe, and then uses
  // escapes; when there is a terminal, its own kind is kept.
  return options.progress == "always" && terminal == Terminal::None ? Terminal::Escapes : terminal;
}

// The first source that gives a known code page wins: --encoding, then the system, then UTF-8 for
// a test started without a launcher, then the locale. The dereferences of UTF-8 and 1252 rely on
// TextDecoder knowing both names.
TextDecoder decoderFor(const Options& options) {
  if (!options.encoding.empty()) return *TextDecoder::named(options.encoding);
  // A system code page that TextDecoder does not know is passed over, and the search goes on below
  // as if there were none.
  if (const auto system = systemCodePage())
    if (auto decoder = TextDecoder::named(*system)) return *decoder;
  if (options.launcher.empty()) return *TextDecoder::named("UTF-8");
  std::string locale;
  // This is the order of precedence POSIX gives these variables, and one that is set but empty
  // counts as unset. With LC_ALL empty, LC_CTYPE unset and LANG=ja_JP.UTF-8, the locale is
  // ja_JP.UTF-8.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  // When none of the variables is set the locale is empty, and wineCodePageFor still gets to
  // choose; 1252 is used only when its choice has no decoder.
  auto decoder = TextDecoder::named(TextDecoder::wineCodePageFor(locale));
  return decoder ? *decoder : *TextDecoder::named("1252");
}

}  // namespace vkt::tools
