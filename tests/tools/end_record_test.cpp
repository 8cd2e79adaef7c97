#include "tools/run/end_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vkt::tools {
namespace {

// A record whose every field that the end record keeps differs from its default.
RunRecord everyFieldSet(ExitStatus exit) {
  RunRecord record;
  record.command = {"wine", "./memtest.exe", "-subtest=walk"};
  record.program = "./memtest.exe";
  record.programNote = "found through PATH";
  record.subtest = "walk";
  record.name = "walking ones";
  record.informationalOption = "-help";
  record.startError = "no such file";
  record.exit = exit;
  record.endedBy = "stall";
  record.timeLimit = 2.5;
  record.interruptedBy = 15;
  record.groupLeftovers = true;
  record.runSeconds = 3.25;
  record.launchRefused = true;
  record.catalogError = "line 3: no root";
  ArgumentFinding finding;
  finding.argument = "-size";
  finding.value = "0";
  finding.given = true;
  finding.violation = false;
  finding.problem = "must be equal to or greater than 1";
  record.argumentFindings = {finding, finding};
  return record;
}

nlohmann::json written(const RunRecord& record) {
  std::ostringstream out;
  writeEndRecord(out, record);
  return nlohmann::json::parse(out.str());
}

RunRecord readBack(const nlohmann::json& text) {
  std::istringstream in(text.dump());
  RunRecord record;
  readEndRecord(in, record);
  return record;
}

// Why the reader refuses the text; empty when it takes it.
std::string refusal(const nlohmann::json& text) {
  try {
    readBack(text);
  } catch (const std::runtime_error& refused) {
    return refused.what();
  }
  return "";
}

// What is written is read back whole: written again, the record is the same but for the
// command, which a replay keeps as the text it shows.
TEST(EndRecord, EveryWrittenFieldIsReadBack) {
  for (const ExitStatus exit : {ExitStatus{true, 7}, ExitStatus{false, 9}}) {
    const nlohmann::json first = written(everyFieldSet(exit));
    const RunRecord replayed = readBack(first);
    EXPECT_EQ(replayed.replayOf, "wine ./memtest.exe -subtest=walk");
    nlohmann::json again = written(replayed);
    again["command"] = first["command"];
    EXPECT_EQ(again, first);
  }
}

// Each field the writer writes is one the reader asks for: a record without it is refused,
// with its name. A record without "platform" is this platform's.
TEST(EndRecord, EveryWrittenFieldButThoseOlderRecordsLackIsRequiredByTheReader) {
  const nlohmann::json record = written(everyFieldSet(ExitStatus{true, 7}));
  for (const auto& field : record.items()) {
    nlohmann::json without = record;
    without.erase(field.key());
    // An older record has neither a platform nor a start time.
    const bool optional = field.key() == "platform" || field.key() == "startTime";
    EXPECT_EQ(refusal(without), optional ? "" : field.key() + ": missing") << field.key();
  }
  nlohmann::json finding = record;
  finding["argumentFindings"][1].erase("problem");
  EXPECT_EQ(refusal(finding), "argumentFindings[1].problem: missing");
}

}  // namespace
}  // namespace vkt::tools
