#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver_folder.h"
#include "process.h"

namespace vkt::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs one of the host tools as a real process, in the given folder; the tools take UTF-8
// arguments on every platform.
inline ProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments,
                             const std::string& folder, Environment environment = {}) {
  std::vector<std::string> argv = {tool};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessOptions options;
  options.workingDirectory = folder;
  options.utf8 = true;
  options.environment = std::move(environment);
  return runProcess(tool, argv, options);
}

// The summary with its run time, which differs from run to run, replaced by "<t>".
std::string withoutRunTime(const std::string& summary);
// A text with every time in seconds ("[0.01 s]", "run time:        0.04 s") replaced by "<t>".
std::string withoutTimes(const std::string& text);

// Lines of text, each with its line end.
std::string lines(const std::vector<std::string>& each);

std::string readFile(const std::string& path);

// A JSON Lines file's records, each without what differs from run to run: its times, the
// machine and platform it ran on and the version that wrote it.
inline std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    for (const char* varying : {"runSeconds", "seconds", "startTime", "endTime", "host", "platform", "vktRunVersion"}) j.erase(varying);
    result.push_back(j);
  }
  return result;
}

// A JSON Lines report with every run's host replaced, as if it had run on that machine.
inline std::string withHost(const std::string& report, const std::string& host) {
  std::string moved;
  std::istringstream stream(report);
  for (std::string line; std::getline(stream, line);) {
    const auto at = line.find("\"host\":\"");
    if (at != std::string::npos) {
      const auto value = at + 8;
      line.replace(value, line.find('"', value) - value, host);
    }
    moved += line + "\n";
  }
  return moved;
}

// The head of a shell script that plays a test executable: it answers -catalog=true with the
// answer.txt beside it, in the form the library prints a catalog, and leaves the -subtest value
// in $t for the script's own ending of each test.
inline const std::string kScriptedTestHead = R"(#!/bin/sh
for a in "$@"; do
  case $a in
    -catalog=true) cat "$(dirname "$0")/answer.txt"; exit 0 ;;
    -subtest=*) t=${a#-subtest=} ;;
  esac
done
)";

}  // namespace vkt::test
