/*
 * Wraps a tool's body with argument parsing, exception handling and a final output check, each of
 * which can settle the exit code. The parser may stop the tool early, the guard turns an escaped
 * exception into a code, and the last step takes that code and may replace a 0.
 */
#include "tools/common/tool_command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace vkt::tools {

std::optional<int> parseToolArguments(CLI::App& app, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  // These pointers borrow from the arguments, which must stay unchanged until the parse is over.
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with code 0; its various error codes all become
    // kExitUsage.
    return app.exit(error) == 0 ? 0 : kExitUsage;
  }
  return std::nullopt;
}

int runGuarded(const char* tool, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& failure) {
    std::cerr << tool << ": internal error: " << failure.what() << std::endl;
  } catch (...) {
    std::cerr << tool << ": internal error: an exception of unknown type" << std::endl;
  }
  return kExitInternalError;
}

int finishTool(const char* tool, int exitCode, int failureCode) {
  // A stream that failed earlier writes nothing more; its bytes still in stdio's buffer are
  // tried once more, so that the reason is that of the failing write.
  errno = 0;
  // std::cout goes first because its flush may pass bytes on to stdio; ferror also catches a write
  // that failed earlier.
  const bool outputWritten = static_cast<bool>(std::cout.flush()) && std::fflush(stdout) == 0 && !std::ferror(stdout);
  // Saved before the message below, whose own output could change errno.
  const int reason = errno;
  if (!outputWritten) {
    std::cerr << tool << ": cannot write standard output" << (reason ? std::string(": ") + std::strerror(reason) : "")
              << std::endl;
  }
  const bool errorWritten = static_cast<bool>(std::cerr.flush()) && std::fflush(stderr) == 0 && !std::ferror(stderr);
  return outputWritten && errorWritten ? exitCode : exitCode == 0 ? failureCode : exitCode;
}

}  // namespace vkt::tools
