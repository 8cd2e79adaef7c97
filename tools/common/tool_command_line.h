#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vkt::tools {

// Every tool's exit code for a call it cannot take (an unknown option, a bad value); nothing ran.
constexpr int kExitUsage = 120;

// Every tool's exit code when an exception escaped it: a fault of the tool, not of its input.
// Beside vkt-run's own codes (118, 120-125) and the shells' (126, 127, 128 plus a signal).
constexpr int kExitInternalError = 119;

// Runs a tool's body. An exception that escapes it is caught here, after it has unwound the
// body (so what the body holds, a running test's group and the open reports, is ended and
// closed), and reported as "TOOL: internal error: WHAT"; the tool then exits with
// kExitInternalError.
int runGuarded(const char* tool, const std::function<int()>& body);

// The last step of a tool's main, after GNU's close_stdout: flushes standard output and
// standard error and checks that everything was written. When something was not, it says
// "TOOL: cannot write standard output: REASON" on standard error as far as that can be
// written, and returns `failureCode` in place of a 0; any other exit code stays.
int finishTool(const char* tool, int exitCode, int failureCode);

// The one form of a usage error, CLI11's and the tools' own: "TOOL: PROBLEM", then where help is.
std::string usageErrorText(const std::string& tool, const std::string& problem);

// Parses a tool's arguments, its own name first. Returns the exit code when the tool stops here:
// 0 after --help, kExitUsage after a usage error, whose message has been printed.
std::optional<int> parseToolArguments(CLI::App& app, const std::vector<std::string>& arguments);

}  // namespace vkt::tools
