/*
 * Runs CLI11 over the arguments and folds its exit codes into two: `app.exit` prints help or the
 * error, and a nonzero result becomes `kExitUsage`.
 */
#include "tool_command_line.h"

#include <CLI/CLI.hpp>

namespace vkt::tools {

std::optional<int> parseToolArguments(CLI::App& app, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kExitUsage;
  }
  return std::nullopt;
}

}  // namespace vkt::tools
