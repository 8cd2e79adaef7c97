// vkt-run: runs a diagnostic test executable the way the parent harness does, reading its
// standard output line by line, and reports what it saw.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "argument_check.h"
#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "child_process.h"
#include "cmdline/command_line_parameters.h"
#include "progress_display.h"
#include "protocol.h"
#include "run_report.h"

namespace vkt::tools {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(20);
// After SIGTERM a test gets this long to end before SIGKILL.
constexpr auto kTerminationGrace = std::chrono::seconds(2);

const char* const kInformationalOptions[] = {"-help", "-description", "-version", "-dictionary", "-catalog"};

struct Options {
  std::string launcher;
  std::string jsonPath;
  std::string junitPath;
  std::string transcriptPath;
  std::string replayPath;
  std::string catalogPath;
  std::string progress = "auto";
  double timeout = 0;
  double stall = 0;
  bool checkArgs = false;
  bool strict = false;
  std::vector<std::string> test;  // program and its arguments
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

// The library reads the command line through its own parameter set; so does vkt-run, to see
// what the test will see.
CommandLineParameters parametersOf(const std::vector<std::string>& test) {
  std::vector<std::string> copy = test;
  std::vector<char*> argv;
  for (auto& word : copy) argv.push_back(word.data());
  return CommandLineParameters(static_cast<int>(argv.size()), argv.data());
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

bool writeFile(const std::string& path, const std::string& what,
               const std::function<void(std::ostream&)>& body) {
  if (path.empty()) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) body(out);
  out.flush();
  if (!out) {
    std::cerr << "vkt-run: cannot write the " << what << " file " << path << "\n";
    return false;
  }
  return true;
}

class Runner {
 public:
  Runner(const Options& options, RunRecord& record)
      : options_(options),
        record_(record),
        display_(STDERR_FILENO, options.progress == "always" ||
                                    (options.progress == "auto" && isatty(STDERR_FILENO) && !dumbTerminal())) {}

  // Runs the test to its end and fills the record.
  void run() {
    if (!options_.transcriptPath.empty()) {
      transcript_.open(options_.transcriptPath, std::ios::binary | std::ios::trunc);
      if (!transcript_) std::cerr << "vkt-run: cannot write the transcript file " << options_.transcriptPath << "\n";
    }
    const auto start = Clock::now();
    lastLine_ = start;
    std::unique_ptr<ChildProcess> child;
    try {
      child = std::make_unique<ChildProcess>(record_.command);
    } catch (const std::exception& failure) {
      record_.startError = failure.what();
      return;
    }
    std::optional<Clock::time_point> killAt;
    for (;;) {
      pollfd fds[2] = {{child->outputFd(), POLLIN, 0}, {child->errorFd(), POLLIN, 0}};
      if (::poll(fds, 2, static_cast<int>(kTick.count())) < 0 && errno != EINTR) break;
      readOutput(*child);
      readError(*child);
      if (auto status = child->poll()) {
        // Whatever it wrote is in the pipes now. Read to their end, but not to EOF: a process
        // it left behind (a wine server) may hold the pipes open for much longer.
        readOutput(*child);
        readError(*child);
        record_.exit = status;
        break;
      }
      const auto now = Clock::now();
      if (record_.endedBy.empty()) {
        if (options_.timeout > 0 && now - start >= std::chrono::duration<double>(options_.timeout)) {
          endTest(*child, "timeout", options_.timeout, killAt);
        } else if (options_.stall > 0 && now - lastLine_ >= std::chrono::duration<double>(options_.stall)) {
          endTest(*child, "stall", options_.stall, killAt);
        }
      } else if (killAt && now >= *killAt) {
        child->signal(SIGKILL);
        killAt.reset();
      }
    }
    if (auto rest = splitter_.finish()) {
      handleLine(*rest);
      record_.unterminatedLine = lineNumber_;
    }
    display_.clear();
    record_.runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Reads a transcript instead of a live test: the same lines, no process.
  bool replay(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    handleOutput(bytes.str());
    if (auto rest = splitter_.finish()) {
      handleLine(*rest);
      record_.unterminatedLine = lineNumber_;
    }
    return true;
  }

 private:
  static bool dumbTerminal() {
    const char* term = std::getenv("TERM");
    return !term || std::string(term) == "dumb";
  }

  void endTest(ChildProcess& child, const char* reason, double limit, std::optional<Clock::time_point>& killAt) {
    record_.endedBy = reason;
    record_.timeLimit = limit;
    child.signal(SIGTERM);
    killAt = Clock::now() + kTerminationGrace;
  }

  // Reads what is there, without waiting.
  template <typename Sink>
  static void drain(int fd, bool& open, Sink sink) {
    if (!open) return;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        sink(std::string_view(buffer, static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
      return;
    }
  }

  void readOutput(ChildProcess& child) {
    drain(child.outputFd(), outputOpen_, [this](std::string_view bytes) { handleOutput(bytes); });
    if (!outputOpen_) child.closeOutput();
  }

  void readError(ChildProcess& child) {
    drain(child.errorFd(), errorOpen_, [this](std::string_view bytes) { display_.passThrough(bytes); });
    if (!errorOpen_) child.closeError();
  }

  void handleOutput(std::string_view bytes) {
    if (transcript_.is_open()) transcript_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
    if (!record_.informationalOption.empty()) {
      // An informational answer is text for people: passed through as it is.
      std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
    }
    for (auto& line : splitter_.feed(bytes)) handleLine(line);
  }

  void handleLine(const std::string& line) {
    ++lineNumber_;
    lastLine_ = Clock::now();
    if (!record_.informationalOption.empty()) {
      std::string text = line;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      record_.informationalLines.push_back(std::move(text));
      return;
    }
    Event event = parseLine(line, lineNumber_);
    if (event.kind == EventKind::UpdatePercentage) {
      ++record_.percentUpdates;
      record_.lastPercent = event.percent;
      display_.setPercent(event.percent);
    } else if (event.kind == EventKind::LogMessage) {
      const auto role = logMessageRole(event);
      display_.setMessage(event.translated                          ? event.messageText
                          : role == "string" || role == "error"     ? event.parameter
                                                                    : describeEvent(event));
    }
    record_.events.push_back(std::move(event));
  }

  const Options& options_;
  RunRecord& record_;
  ProgressDisplay display_;
  LineSplitter splitter_;
  std::size_t lineNumber_ = 0;
  Clock::time_point lastLine_;
  bool outputOpen_ = true;
  bool errorOpen_ = true;
  std::ofstream transcript_;
};

// Loads the catalog with the library's own loader and checks the arguments against it.
void checkArgumentsAgainstCatalog(const Options& options, RunRecord& record) {
  const std::string path = options.catalogPath.empty() ? catalogPathFor(record.program) : options.catalogPath;
  try {
    DiagnosticCatalog catalog;
    catalog.loadFromXMLFile(path);
    std::vector<std::string> arguments(options.test.begin() + 1, options.test.end());
    record.argumentFindings = checkArguments(catalog, arguments);
  } catch (const DiagnosticCatalogParseError& failure) {
    record.catalogError = failure.what();
  }
  if (!record.catalogError.empty()) std::cerr << "vkt-run: catalog not loaded: " << record.catalogError << "\n";
  for (const auto& f : record.argumentFindings)
    std::cerr << "vkt-run: " << (f.violation ? "argument: " : "catalog note: ") << f.describe() << "\n";
}

void onInterrupt(int) {}

int run(int argc, char** argv) {
  Options options;
  CLI::App app{"Runs a diagnostic test executable as its parent harness would: reads its standard output "
               "line by line, shows its progress, and prints a summary of results, errors and protocol "
               "errors.\n\nExit code: the test's own, or 120 (bad vkt-run options), 121 (--strict refused "
               "the arguments), 122 (protocol error), 124 (--timeout or --stall ended the test), 125 (the "
               "test could not be started).",
               "vkt-run"};
  app.prefix_command();  // everything from the program on belongs to the test
  app.add_option("--launcher", options.launcher,
                 "Program that starts the test, e.g. /usr/lib/wine/wine64 for a Windows executable "
                 "(split at blanks)");
  app.add_option("--json", options.jsonPath, "Write the events and the summary as JSON Lines to FILE");
  app.add_option("--junit", options.junitPath, "Write a JUnit XML report to FILE");
  app.add_option("--transcript", options.transcriptPath, "Keep the test's raw standard output in FILE");
  app.add_option("--replay", options.replayPath, "Read a transcript FILE instead of running a test");
  app.add_option("--timeout", options.timeout, "End the test when it runs longer than S seconds")
      ->check(CLI::PositiveNumber);
  app.add_option("--stall", options.stall, "End the test when it writes no line for S seconds")
      ->check(CLI::PositiveNumber);
  app.add_flag("--check-args", options.checkArgs,
               "Check -subtest and the test's arguments against the catalog beside the program first");
  app.add_flag("--strict", options.strict, "With --check-args: do not start the test when a check fails");
  app.add_option("--catalog", options.catalogPath, "The catalog for --check-args (default: beside the program)");
  app.add_option("--progress", options.progress, "Progress bar on standard error: auto (on a terminal), always, never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }
  options.test = app.remaining();
  if (!options.test.empty() && options.test.front() == "--") {
    options.test.erase(options.test.begin());
  } else if (!options.test.empty() && options.test.front().rfind("-", 0) == 0) {
    // Parsing stops at the first word it does not know; before the program that is a typo.
    std::cerr << "vkt-run: unknown option " << options.test.front() << "\n";
    return kExitUsage;
  }
  if (options.test.empty() && options.replayPath.empty()) {
    std::cerr << "vkt-run: no test executable given\n" << app.help();
    return kExitUsage;
  }
  if (options.strict && !options.checkArgs) {
    std::cerr << "vkt-run: --strict needs --check-args\n";
    return kExitUsage;
  }

  RunRecord record;
  if (!options.replayPath.empty()) {
    record.program = options.replayPath;
    record.command = {"--replay", options.replayPath};
    record.replayed = true;
    Runner runner(options, record);
    if (!runner.replay(options.replayPath)) {
      std::cerr << "vkt-run: cannot read " << options.replayPath << "\n";
      return kExitUsage;
    }
  } else {
    record.program = options.test.front();
    record.command = words(options.launcher);
    record.command.insert(record.command.end(), options.test.begin(), options.test.end());
    const CommandLineParameters parameters = parametersOf(options.test);
    record.subtest = parameters.getOptional("-subtest", "");
    record.informationalOption = informationalOptionOf(parameters);

    if (options.checkArgs) {
      if (record.informationalOption.empty()) {
        checkArgumentsAgainstCatalog(options, record);
      } else {
        std::cerr << "vkt-run: arguments not checked: " << record.informationalOption << " answers before any test runs\n";
      }
    }
    const bool refused = options.strict && (record.argumentViolations() > 0 || !record.catalogError.empty());
    if (refused) {
      std::cerr << "vkt-run: --strict: the test is not started\n";
      writeSummary(std::cout, record, true);
      writeFile(options.jsonPath, "JSON", [&](std::ostream& out) { writeJsonLines(out, record, true); });
      writeFile(options.junitPath, "JUnit", [&](std::ostream& out) { writeJunit(out, record, true); });
      return record.exitCode(true);
    }
    Runner runner(options, record);
    runner.run();
  }

  checkRunProtocol(record);
  if (!record.informationalOption.empty()) std::cout << "\n";
  writeSummary(std::cout, record, false);
  std::cout.flush();
  writeFile(options.jsonPath, "JSON", [&](std::ostream& out) { writeJsonLines(out, record, false); });
  writeFile(options.junitPath, "JUnit", [&](std::ostream& out) { writeJunit(out, record, false); });
  return record.exitCode(false);
}

}  // namespace
}  // namespace vkt::tools

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Ctrl-C reaches the test too; vkt-run stays to report how it ended. A handler, unlike
  // SIG_IGN, is not inherited by the test.
  struct sigaction interrupt {};
  interrupt.sa_handler = vkt::tools::onInterrupt;
  sigaction(SIGINT, &interrupt, nullptr);
  return vkt::tools::run(argc, argv);
}
