/*
 * Turns tool output and files into text that tests can compare exactly, masking the run times that
 * change from run to run.
 */
#include "tool_runner.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace vkt::test {

std::string withoutRunTime(const std::string& summary) {
  static const std::regex kRunTime("run time:        [0-9]+\\.[0-9]{2} s");
  return std::regex_replace(summary, kRunTime, "run time:        <t>");
}

std::string withoutTimes(const std::string& text) {
  // Brackets go with their time: "[0.01 s]" becomes "<t>", not "[<t>]".
  static const std::regex kTimes("\\[[0-9]+\\.[0-9]{2} s\\]|[0-9]+\\.[0-9]{2} s");
  return std::regex_replace(text, kTimes, "<t>");
}

std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const auto& line : each) text += line + "\n";
  return text;
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vkt::test
