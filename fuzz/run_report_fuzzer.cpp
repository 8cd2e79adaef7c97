// vkt-run's protocol parser and report writers fed a test's raw standard output: the first
// bytes choose how the run ended, the code page and the line bound, the rest is the output
// in chunks. Whatever it holds, every JSON line parses, the JUnit report is well-formed XML
// and the summary reaches a terminal without a control character but the line feed.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "tools/common/protocol.h"
#include "tools/run/run_report.h"

namespace {

using namespace vkt::tools;

const char* const kCodePages[] = {"UTF-8", "1252", "932", "1251"};

void checkJsonLines(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    VKT_FUZZ_CHECK(nlohmann::json::accept(line), "invalid JSON line: %s", line.c_str());
  }
}

void checkXml(const std::string& text) {
  xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "junit.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  VKT_FUZZ_CHECK(document != nullptr, "JUnit report not well-formed: %s", text.c_str());
  xmlFreeDoc(document);
}

void checkTerminal(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    VKT_FUZZ_CHECK(byte >= 0x20 || byte == '\n', "control byte 0x%02x in the summary", byte);
    VKT_FUZZ_CHECK(byte != 0x7F, "DEL in the summary");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t how = data[0], page = data[1], bound = data[2], chunk = data[3];
  const std::string_view output(reinterpret_cast<const char*>(data + 4), size - 4);

  RunRecord record;
  record.command = {"probe", std::string(output.substr(0, 16)), "-subtest=s"};
  record.program = "dir/probe.exe";
  record.name = std::string(output.substr(0, 8));
  record.failOnError = how & 0x80;
  switch (how & 7) {
    case 0: record.exit = ExitStatus{true, 0}; break;
    case 1: record.exit = ExitStatus{true, how >> 3}; break;
    case 2: record.exit = ExitStatus{false, 11}; break;
    case 3: record.endedBy = "timeout", record.timeLimit = 2, record.exit = ExitStatus{false, 15}; break;
    case 4: record.interruptedBy = 2, record.exit = ExitStatus{false, 15}; break;
    case 5: record.startError = std::string(output.substr(0, 32)); break;
    case 6: record.skipReason = "-seed: required"; break;
    default: record.informationalOption = "-help", record.exit = ExitStatus{true, 0}; break;
  }
  const TextStyle style{*TextDecoder::named(kCodePages[page % 4])};
  std::ostringstream json;
  JsonLines lines(&json, style.decoder, (how & 0x40) ? "suite-test" : "");
  lines.start(record);
  // Small bounds reach the cut lines and the dropped events with small inputs.
  LineSplitter splitter(bound < 16 ? 16 : bound * 64);
  const std::size_t step = chunk ? chunk : 1;
  for (std::size_t at = 0; at < output.size() && record.startError.empty(); at += step) {
    for (const auto& line : splitter.feed(output.substr(at, step))) {
      if (record.informationalOption.empty()) lines.event(record.noteLine(line, 0), line.length, 0);
      else lines.output(++record.lines, line.bytes);
    }
  }
  if (auto rest = splitter.finish(); rest && record.startError.empty() && record.informationalOption.empty()) {
    lines.event(record.noteLine(*rest, 0), rest->length, 0);
    record.unterminatedLine = record.lines;
  }
  record.finishProtocol();
  lines.summary(record);
  checkJsonLines(json.str());

  std::ostringstream summary;
  writeSummary(summary, record, style);
  writeSuiteLine(summary, FinishedTest::of(record), style);
  checkTerminal(summary.str());

  std::ostringstream junit;
  writeJunit(junit, {{record.program, {&record}}}, style.decoder);
  checkXml(junit.str());
  return 0;
}
