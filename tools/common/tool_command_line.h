#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vkt::tools {

// Every tool's exit code for a call it cannot take (an unknown option, a bad value); nothing ran.
constexpr int kExitUsage = 120;

// Parses a tool's arguments, its own name first. Returns the exit code when the tool stops here:
// 0 after --help, kExitUsage after a usage error, whose message CLI11 has printed.
std::optional<int> parseToolArguments(CLI::App& app, const std::vector<std::string>& arguments);

}  // namespace vkt::tools
