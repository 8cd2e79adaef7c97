#include "tools/run/tap_report.h"

#include <nlohmann/json.hpp>

namespace vkt::tools {
namespace {

// Text for the rest of a test point's line: one line, and no `#` that would start a directive.
std::string tapLineText(const std::string& utf8) {
  std::string text;
  for (char c : utf8) {
    if (c == '\\' || c == '#') text += '\\';
    text += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return text;
}

// A YAML scalar: a JSON string is a valid double-quoted one.
std::string yamlText(const std::string& utf8) {
  return nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool isGood(Outcome outcome) { return outcome >= Outcome::Answered; }

}  // namespace

void writeTap(std::ostream& out, const std::vector<SummaryProgram>& programs, const TextDecoder& decoder) {
  std::size_t total = 0;
  for (const auto& program : programs) total += program.tests.size();
  out << "TAP version 13\n1.." << total << '\n';
  std::size_t number = 0;
  for (const auto& program : programs) {
    for (const FinishedTest* test : program.tests) {
      out << (isGood(test->outcome) ? "ok " : "not ok ") << ++number << " - " << tapLineText(decoder.toUtf8(test->name));
      if (test->outcome == Outcome::Skipped) out << " # SKIP " << tapLineText(decoder.toUtf8(test->skipReason));
      out << '\n';
      if (isGood(test->outcome)) continue;
      out << "  ---\n"
          << "  verdict: " << yamlText(verdictName(test->outcome)) << '\n'
          << "  exitCode: " << (test->testExitCode ? std::to_string(*test->testExitCode) : "~") << '\n'
          << "  vktRunExitCode: " << test->exitCode << '\n'
          << "  firstError: " << yamlText(decoder.toUtf8(test->firstError)) << '\n'
          << "  ...\n";
    }
  }
  out.flush();
}

}  // namespace vkt::tools
