#include "cmdline/startup.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cmdline/exit_codes.h"
#include "cmdline/informational_options.h"
#include "cmdline/kept_command_line.h"
#include "localization/activation.h"
#include "output/result_lines.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

// Start-ups made at once take turns. Recursive, so that a start-up made by an exit handler
// while this thread's start-up ends the process does not wait for itself.
std::recursive_mutex& startupTurn() {
  // Allocated once and never destroyed, so exit handlers and waiting threads can still use it
  // while statics are being torn down.
  static auto* const turn = new std::recursive_mutex;
  return *turn;
}

StartupFailure failureOf(const StartupExit& rule, std::string_view detail) {
  std::string text(rule.before);
  text += detail;
  text += rule.after;
  return {rule.onStandardError, std::move(text), rule.code};
}

// The one place where start-up ends the process for a failure.
[[noreturn]] void endStartup(const StartupFailure& failure) {
  if (failure.onStandardError) {
    platform::writeStandardError(failure.text);
  } else {
    platform::writeStandardOutput(failure.text);
  }
  // std::exit does not unwind the stack, so a turn held by this thread is not given up: other
  // threads stay blocked while the exit handlers run.
  std::exit(failure.exitCode);
}

// Answers every informational option that is true; tells whether there was one.
bool answerInformationalOptions(const CommandLineParameters& parameters) {
  // Each option is tested on its own, so several can be answered in one run. Output already
  // written stays when a later option throws: with "-help" true and a non-boolean "-version", the
  // usage comes first and the failure's exit code replaces 0.
  bool answered = false;
  if (parameters.getBoolean("-help", false)) {
    printUsage(parameters);
    answered = true;
  }
  if (parameters.getBoolean("-description", false)) {
    printVersion(parameters);
    printDescription(parameters);
    answered = true;
  }
  if (parameters.getBoolean("-version", false)) {
    printVersion(parameters);
    answered = true;
  }
  if (parameters.getBoolean("-dictionary", false)) {
    printDictionary(parameters);
    answered = true;
  }
  if (parameters.getBoolean("-catalog", false)) {
    printCatalogXml(parameters);
    answered = true;
  }
  return answered;
}

}  // namespace

StartupFailure describeStartupFailure(const std::out_of_range& failure) {
  return failureOf(kMissingOptionParameterExit, failure.what());
}
StartupFailure describeStartupFailure(const DiagnosticCatalogParseError& failure) {
  return failureOf(kCatalogExit, failure.what());
}
// Also takes the std::invalid_argument of "-debug", which has no overload of its own.
StartupFailure describeStartupFailure(const std::exception& failure) {
  return failureOf(kUnexpectedExit, failure.what());
}

void parseDirectExeParameters(const CommandLineParameters& parameters) {
  bool answered = false;
  try {
    answered = answerInformationalOptions(parameters);
  } catch (const std::out_of_range& failure) {
    endStartup(describeStartupFailure(failure));
  } catch (const DiagnosticCatalogParseError& failure) {
    endStartup(describeStartupFailure(failure));
  } catch (const std::exception& failure) {
    endStartup(describeStartupFailure(failure));
  }
  if (answered) std::exit(0);

  // Through handleCommandLineOptions this is a second lock by the same thread; for a direct caller
  // it is the one that keeps activations from overlapping.
  const std::lock_guard<std::recursive_mutex> turn(startupTurn());
  bool debug = false;
  try {
    debug = parameters.getBoolean("-debug", false);
  } catch (const std::invalid_argument& failure) {
    // Reported like a non-boolean informational option.
    endStartup(describeStartupFailure(failure));
  }
  if (!debug) return;
  // The locale matters only to translated output, which keeps it.
  const std::string locale = parameters.getOptional("-locale", "en_US");
  if (const auto failure = localization::activateLocalization(parameters.programPath(), locale)) {
    const bool unreadable = failure->kind == localization::ActivationFailure::Kind::MessageFileUnreadable;
    endStartup(failureOf(unreadable ? kMessageFileExit : kLocaleExit, failure->detail));
  }
}

void handleCommandLineOptions(int argc, char** argv) {
  const std::lock_guard<std::recursive_mutex> turn(startupTurn());
  const CommandLineParameters parameters(argc, argv);
  parseDirectExeParameters(parameters);
  for (const char* name : {"-dev", "-quick", "-percent", "-subtest"}) {
    if (parameters.find(name)) continue;
    writeTestFailed(kMissingParameterCode, std::string("Required parameter not found: ") + name);
    writeLogMessage(MessageKey(static_cast<std::int32_t>(MessageCategory::ServiceErrors), kMissingParameterMessage),
                    name, "", "0x1001");
    endTest(kMissingParameterExitCode);
  }
  keepCommandLine(argc, argv);
}

}  // namespace vkt
