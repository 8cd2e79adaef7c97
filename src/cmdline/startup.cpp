#include "cmdline/startup.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "catalog/diagnostic_catalog_parse_error.h"
#include "cmdline/informational_options.h"
#include "localization/activation.h"
#include "output/result_lines.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

// Process-wide and never freed: an exit handler or another thread may start up again while
// exit() destroys static objects.
std::string& requestedLocaleText() {
  static auto* const text = new std::string;
  return *text;
}

// Start-ups made at once take turns. Recursive, so that a start-up made by an exit handler
// while this thread's start-up ends the process does not wait for itself.
std::recursive_mutex& startupTurn() {
  static auto* const turn = new std::recursive_mutex;
  return *turn;
}

constexpr int kMissingParameterExitCode = 1;
constexpr std::uint32_t kMissingParameterCode = 4097;
constexpr std::uint32_t kMissingParameterMessage = 10;

[[noreturn]] void endStartup(const StartupFailure& failure) {
  if (failure.onStandardError) {
    platform::writeStandardError(failure.text);
  } else {
    platform::writeStandardOutput(failure.text);
  }
  std::exit(failure.exitCode);
}

// Answers every informational option that is true; tells whether there was one.
bool answerInformationalOptions(const CommandLineParameters& parameters) {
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

std::string requestedLocale() {
  const std::lock_guard<std::recursive_mutex> turn(startupTurn());
  return requestedLocaleText();
}

StartupFailure describeStartupFailure(const std::exception& failure) {
  if (dynamic_cast<const std::out_of_range*>(&failure)) {
    return {false, std::string("Required parameter not found: ") + failure.what() + "\n", 4097};
  }
  if (dynamic_cast<const DiagnosticCatalogParseError*>(&failure)) {
    return {true, std::string("Error loading catalog file:\n\t") + failure.what() + "\n", 4098};
  }
  return {true, std::string("Unexpected exception in parseDirectExeParameters(): ") + failure.what() + "\n",
          kUnexpectedFailureExitCode};
}

void parseDirectExeParameters(const CommandLineParameters& parameters) {
  bool answered = false;
  try {
    answered = answerInformationalOptions(parameters);
  } catch (const std::exception& failure) {
    endStartup(describeStartupFailure(failure));
  }
  if (answered) std::exit(0);

  const std::string locale = parameters.getOptional("-locale", "en_US");
  const std::lock_guard<std::recursive_mutex> turn(startupTurn());
  requestedLocaleText() = locale;
  bool debug = false;
  try {
    debug = parameters.getBoolean("-debug", false);
  } catch (const std::invalid_argument& failure) {
    // Reported like a non-boolean informational option.
    endStartup(describeStartupFailure(failure));
  }
  if (debug) localization::activateLocalization(parameters.programPath(), locale);
}

void handleCommandLineOptions(int argc, char** argv) {
  const std::lock_guard<std::recursive_mutex> turn(startupTurn());
  const CommandLineParameters parameters(argc, argv);
  parseDirectExeParameters(parameters);
  for (const char* name : {"-dev", "-quick", "-percent", "-subtest"}) {
    try {
      parameters.getRequired(name);
    } catch (const std::out_of_range&) {
      writeTestFailed(kMissingParameterCode, std::string("Required parameter not found: ") + name);
      writeLogMessage(MessageKey(static_cast<std::int32_t>(MessageCategory::ServiceErrors), kMissingParameterMessage),
                      name, "", "0x1001");
      endTest(kMissingParameterExitCode);
    }
  }
}

}  // namespace vkt
