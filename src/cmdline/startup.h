#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "catalog/diagnostic_catalog_parse_error.h"
#include "cmdline/command_line_parameters.h"

namespace vkt {

// The whole start-up sequence behind VKT_HandleCommandLineOptions: returns only when the
// test is to run; otherwise it ends the process with its exit code. Calls from several
// threads take turns; every call answers and checks its own command line, and only the
// first that asks for translated output switches it on.
void handleCommandLineOptions(int argc, char** argv);

// Answers the informational options that are true, in a fixed order, and then ends the
// process (0, or 4097/4098/4099 with a message for a failure while answering). When none is
// true it switches debug mode on when asked, in the locale of "-locale" (default en_US), and
// returns.
void parseDirectExeParameters(const CommandLineParameters& parameters);

// How start-up reports a failure raised while answering the informational options.
struct StartupFailure {
  bool onStandardError;
  std::string text;  // the whole text, its last line feed included
  int exitCode;
};
StartupFailure describeStartupFailure(const std::out_of_range& failure);
StartupFailure describeStartupFailure(const DiagnosticCatalogParseError& failure);
StartupFailure describeStartupFailure(const std::exception& failure);

// The one place where start-up, and a check of the arguments after it, ends the process for
// a failure: the text on its stream, then the exit code.
[[noreturn]] void endStartup(const StartupFailure& failure);

}  // namespace vkt
