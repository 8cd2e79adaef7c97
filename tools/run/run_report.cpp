#include "run_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "text_utf8.h"

namespace vkt::tools {
namespace {

using Json = nlohmann::ordered_json;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string seconds(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", value);
  return buffer;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string exitDescription(const RunRecord& record) {
  if (record.replayed) return "unknown (replayed from a transcript)";
  if (!record.exit) return record.startError.empty() ? "none (the test did not end)" : "none (not started)";
  if (record.exit->exited) return std::to_string(record.exit->code);
  return "none, ended by signal " + std::to_string(record.exit->code);
}

void label(std::ostream& out, const char* name, const std::string& value) {
  std::string padded = std::string(name) + ":";
  padded.resize(std::max<std::size_t>(17, padded.size() + 1), ' ');
  out << padded << value << '\n';
}

std::string xmlEscaped(const std::string& bytes) {
  std::string text = validUtf8(bytes);
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 has no form for the other control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += '?';
        else out += c;
    }
  }
  return out;
}

std::string programName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Json eventJson(const Event& e) {
  Json j;
  j["type"] = "event";
  j["line"] = e.lineNumber;
  j["kind"] = std::string(eventKindName(e.kind));
  switch (e.kind) {
    case EventKind::LogMessage:
      j["form"] = e.translated ? "translated" : "plain";
      j["role"] = std::string(logMessageRole(e));
      j["category"] = e.category;
      j["categoryName"] = e.categoryName;
      if (e.translated) {
        j["messageText"] = e.messageText;
      } else {
        j["messageNumber"] = e.messageNumber;
        j["parameter"] = e.parameter;
      }
      j["secondText"] = e.secondText;
      j["thirdText"] = e.thirdText;
      j["ambiguous"] = e.ambiguous;
      break;
    case EventKind::UpdatePercentage: j["percent"] = e.percent; break;
    case EventKind::TestFailed:
      j["code"] = e.failureCode;
      j["text"] = e.failureText;
      break;
    case EventKind::EndOfTest: break;
    case EventKind::ProtocolError: j["error"] = e.error; break;
  }
  j["raw"] = e.line;
  j["crlf"] = e.crlf;
  return j;
}

}  // namespace

bool RunRecord::endOfTestSeen() const {
  for (const auto& e : events)
    if (e.kind == EventKind::EndOfTest) return true;
  return false;
}

bool RunRecord::testFailedSeen() const {
  for (const auto& e : events)
    if (e.kind == EventKind::TestFailed) return true;
  return false;
}

std::size_t RunRecord::argumentViolations() const {
  std::size_t count = 0;
  for (const auto& f : argumentFindings) count += f.violation ? 1 : 0;
  return count;
}

std::string RunRecord::verdict(bool launchRefused) const {
  if (launchRefused) return "refused";
  if (!startError.empty()) return "could not start";
  if (endedBy == "timeout") return "timed out";
  if (endedBy == "stall") return "stalled";
  if (!protocolProblems.empty()) return "protocol error";
  if (testFailedSeen()) return "failed";
  if (!replayed && (!exit || !exit->exited || exit->code != 0)) return "failed";
  return informationalOption.empty() ? "passed" : "answered";
}

int RunRecord::exitCode(bool launchRefused) const {
  if (launchRefused) return kExitArgumentsRefused;
  if (!startError.empty()) return kExitCannotStart;
  if (!endedBy.empty()) return kExitTimedOut;
  if (!protocolProblems.empty()) return kExitProtocolError;
  if (replayed) return testFailedSeen() ? 1 : 0;
  return exit ? exit->conventional() : kExitProtocolError;
}

void checkRunProtocol(RunRecord& record) {
  if (!record.informationalOption.empty() || !record.startError.empty()) return;
  std::vector<ProtocolProblem> problems;
  std::size_t endOfTestLine = 0;
  const Event* firstFailure = nullptr;
  for (const auto& e : record.events) {
    if (endOfTestLine) {
      problems.push_back({e.lineNumber, "output after EndOfTest (line " + std::to_string(endOfTestLine) +
                                            "): " + quoted(e.line)});
      continue;
    }
    if (e.kind == EventKind::ProtocolError) problems.push_back({e.lineNumber, e.error + ": " + quoted(e.line)});
    if (e.kind == EventKind::EndOfTest) endOfTestLine = e.lineNumber;
    if (e.kind == EventKind::TestFailed && !firstFailure) firstFailure = &e;
  }
  if (!endOfTestLine) problems.push_back({0, "no EndOfTest line"});
  if (firstFailure && record.exit && record.exit->exited && record.exit->code == 0)
    problems.push_back({firstFailure->lineNumber, "exit code 0 after a TestFailed line (line " +
                                                      std::to_string(firstFailure->lineNumber) + ")"});
  if (record.unterminatedLine)
    problems.push_back({record.unterminatedLine,
                        "output ends inside line " + std::to_string(record.unterminatedLine) + " (no line end)"});
  // In line order; the problems of the whole run last.
  std::stable_sort(problems.begin(), problems.end(), [](const ProtocolProblem& a, const ProtocolProblem& b) {
    const auto key = [](std::size_t line) { return line ? line : SIZE_MAX; };
    return key(a.lineNumber) < key(b.lineNumber);
  });
  record.protocolProblems = std::move(problems);
}

std::string describeEvent(const Event& e) {
  std::string text;
  switch (e.kind) {
    case EventKind::LogMessage: {
      const std::string role(logMessageRole(e));
      if (e.translated) {
        text = e.categoryName + ": " + e.messageText;
        if (!e.secondText.empty() || !e.thirdText.empty()) text += " " + quoted(e.secondText) + " " + quoted(e.thirdText);
      } else if (role == "result") {
        text = "result " + std::to_string(e.messageNumber);
      } else if (role == "string") {
        text = "string " + quoted(e.parameter);
      } else if (role == "error") {
        text = "error  " + quoted(e.parameter);
        if (!e.thirdText.empty()) text += " " + quoted(e.thirdText);
      } else if (role == "debug") {
        text = "debug";
      } else {
        text = "message " + std::to_string(e.category) + " (" + e.categoryName + ") " + std::to_string(e.messageNumber) +
               " " + quoted(e.parameter) + " " + quoted(e.secondText) + " " + quoted(e.thirdText);
      }
      if (e.ambiguous) text += "  [quotes inside a text: more than one reading fits]";
      break;
    }
    case EventKind::TestFailed: text = "TestFailed " + std::to_string(e.failureCode) + " " + quoted(e.failureText); break;
    case EventKind::UpdatePercentage: text = "UpdatePercentage " + std::to_string(e.percent); break;
    case EventKind::EndOfTest: text = "EndOfTest"; break;
    case EventKind::ProtocolError: text = e.error + ": " + quoted(e.line); break;
  }
  return text;
}

void writeSummary(std::ostream& out, const RunRecord& record, bool launchRefused) {
  out << "vkt-run: " << joined(record.command) << '\n';
  if (!record.catalogError.empty()) out << "argument check:  catalog not loaded: " << record.catalogError << '\n';
  if (!record.argumentFindings.empty()) {
    label(out, "argument check", std::to_string(record.argumentViolations()) + " violation(s)");
    for (const auto& f : record.argumentFindings) out << "  " << (f.violation ? "" : "note: ") << f.describe() << '\n';
  }
  if (!record.informationalOption.empty()) {
    label(out, "informational", record.informationalOption + " (the answer is above)");
  } else if (record.startError.empty() && !launchRefused) {
    for (const auto& e : record.events) {
      if (e.kind == EventKind::LogMessage || e.kind == EventKind::TestFailed)
        out << "  line " << e.lineNumber << ": " << describeEvent(e) << '\n';
    }
    label(out, "progress", record.percentUpdates == 0
                               ? std::string("no UpdatePercentage line")
                               : std::to_string(record.percentUpdates) + " update(s), last " +
                                     std::to_string(*record.lastPercent) + "%");
    std::string failures;
    for (const auto& e : record.events) {
      if (e.kind != EventKind::TestFailed) continue;
      if (!failures.empty()) failures += ", ";
      failures += "line " + std::to_string(e.lineNumber);
    }
    label(out, "TestFailed", failures.empty() ? "none" : failures);
    std::string endOfTest = "not received";
    for (const auto& e : record.events) {
      if (e.kind == EventKind::EndOfTest) {
        endOfTest = "line " + std::to_string(e.lineNumber);
        break;
      }
    }
    label(out, "EndOfTest", endOfTest);
  }
  if (!record.startError.empty()) label(out, "not started", record.startError);
  if (!record.endedBy.empty()) {
    label(out, "ended by vkt-run", record.endedBy == "timeout"
                                       ? "timeout: still running after " + seconds(record.timeLimit)
                                       : "stall: no line for " + seconds(record.timeLimit));
  }
  if (!launchRefused) {
    label(out, "exit code", exitDescription(record));
    label(out, "run time", seconds(record.runSeconds));
  }
  if (record.informationalOption.empty() && record.startError.empty() && !launchRefused) {
    if (record.protocolProblems.empty()) {
      label(out, "protocol errors", "none");
    } else {
      label(out, "protocol errors", std::to_string(record.protocolProblems.size()));
      for (const auto& p : record.protocolProblems)
        out << "  " << (p.lineNumber ? "line " + std::to_string(p.lineNumber) + ": " : std::string()) << p.text << '\n';
    }
  }
  label(out, "verdict", record.verdict(launchRefused));
}

void writeJsonLines(std::ostream& out, const RunRecord& record, bool launchRefused) {
  auto emit = [&out](const Json& j) {
    out << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  };
  Json start;
  start["type"] = "start";
  start["command"] = record.command;
  start["program"] = record.program;
  start["subtest"] = record.subtest;
  if (!record.informationalOption.empty()) start["informational"] = record.informationalOption;
  emit(start);
  if (!record.catalogError.empty()) emit(Json{{"type", "catalog-error"}, {"error", record.catalogError}});
  for (const auto& f : record.argumentFindings) {
    emit(Json{{"type", "argument-check"},
              {"argument", f.argument},
              {"given", f.given},
              {"value", f.value},
              {"violation", f.violation},
              {"problem", f.problem}});
  }
  for (const auto& e : record.events) emit(eventJson(e));
  for (std::size_t i = 0; i < record.informationalLines.size(); ++i)
    emit(Json{{"type", "output"}, {"line", i + 1}, {"raw", record.informationalLines[i]}});

  Json summary;
  summary["type"] = "summary";
  summary["verdict"] = record.verdict(launchRefused);
  summary["exitCode"] = record.exit && record.exit->exited ? Json(record.exit->code) : Json();
  summary["signal"] = record.exit && !record.exit->exited ? Json(record.exit->code) : Json();
  summary["endOfTest"] = record.endOfTestSeen();
  summary["testFailed"] = record.testFailedSeen();
  summary["percentUpdates"] = record.percentUpdates;
  summary["lastPercent"] = record.lastPercent ? Json(*record.lastPercent) : Json();
  summary["endedBy"] = record.endedBy.empty() ? Json() : Json(record.endedBy);
  summary["startError"] = record.startError.empty() ? Json() : Json(record.startError);
  summary["argumentViolations"] = record.argumentViolations();
  Json problems = Json::array();
  for (const auto& p : record.protocolProblems)
    problems.push_back(Json{{"line", p.lineNumber ? Json(p.lineNumber) : Json()}, {"problem", p.text}});
  summary["protocolErrors"] = problems;
  summary["runSeconds"] = record.runSeconds;
  summary["vktRunExitCode"] = record.exitCode(launchRefused);
  emit(summary);
}

void writeJunit(std::ostream& out, const RunRecord& record, bool launchRefused) {
  const std::string suite = programName(record.program);
  const std::string name = !record.subtest.empty() ? record.subtest
                           : !record.informationalOption.empty() ? record.informationalOption
                                                                 : suite;
  const std::string verdict = record.verdict(launchRefused);
  const bool failed = verdict != "passed" && verdict != "answered";
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", record.runSeconds);

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites>\n";
  out << "  <testsuite name=\"" << xmlEscaped(suite) << "\" tests=\"1\" failures=\"" << (failed ? 1 : 0)
      << "\" errors=\"0\" time=\"" << time << "\">\n";
  out << "    <testcase classname=\"" << xmlEscaped(suite) << "\" name=\"" << xmlEscaped(name) << "\" time=\""
      << time << "\">\n";
  if (failed) {
    std::string details = "exit code: " + exitDescription(record) + "\n";
    if (!record.startError.empty()) details += "not started: " + record.startError + "\n";
    if (!record.endedBy.empty()) details += "ended by vkt-run: " + record.endedBy + "\n";
    for (const auto& f : record.argumentFindings)
      if (f.violation) details += "argument: " + f.describe() + "\n";
    for (const auto& e : record.events)
      if (e.kind == EventKind::TestFailed) details += "line " + std::to_string(e.lineNumber) + ": " + describeEvent(e) + "\n";
    for (const auto& p : record.protocolProblems)
      details += "protocol: " + (p.lineNumber ? "line " + std::to_string(p.lineNumber) + ": " : std::string()) + p.text + "\n";
    out << "      <failure message=\"" << xmlEscaped(verdict) << "\">" << xmlEscaped(details) << "</failure>\n";
  }
  std::string output;
  for (const auto& e : record.events) output += e.line + "\n";
  for (const auto& line : record.informationalLines) output += line + "\n";
  out << "      <system-out>" << xmlEscaped(output) << "</system-out>\n";
  out << "    </testcase>\n";
  out << "  </testsuite>\n";
  out << "</testsuites>\n";
}

}  // namespace vkt::tools
