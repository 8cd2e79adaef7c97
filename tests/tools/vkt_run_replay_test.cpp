/*
 * Tests how vkt-run replays a finished run from its transcript and the JSON end record beside it.
 * The fixture makes one real run that exits with 3 and keeps its record and the summary of its
 * unedited replay. The tests then overwrite the record on disk with edited copies and replay
 * again. A bad value must be refused with one exact message, while a sound record from either
 * platform must give the kept summary with just the exit code and verdict lines changed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "process.h"
#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

const bool kOnWindows = std::string(kExecutableSuffix) == ".exe";

// Replaces the first occurrence only. When from is absent the text comes back unchanged, so a
// changed summary layout shows up as a mismatch in the caller's comparison.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A replay reads the end record of a run of the stand-in's "exit 3", edited field by field.
class VktRunReplay : public VktRunTest {
 protected:
  // The asserts are fatal, so a test body does not run on a record or summary that was never made.
  // The replay must exit with 3 as well, since it repeats the verdict of the recorded run.
  void SetUp() override {
    const auto run = runTool(VKT_RUN, {"--transcript", "run.raw", VKT_STAND_IN, "exit", "3"}, dir());
    ASSERT_EQ(run.exitCode, 3) << run.out << run.err;
    record_ = Json::parse(readFile(file("run.raw.end")));
    const auto replay = runTool(VKT_RUN, {"--replay", "run.raw"}, dir());
    ASSERT_EQ(replay.exitCode, 3) << replay.out << replay.err;
    replayed_ = replay.out;
  }
  // Starts from a fresh copy of record_, so edits do not add up from case to case. update()
  // replaces whole top-level fields; a null in edits stores null, which is why taking a field out
  // needs the separate removed name.
  ProcessResult replayEdited(const Json& edits, const char* removed = nullptr) {
    Json record = record_;
    record.update(edits);
    if (removed) record.erase(removed);
    // The temporary stream is closed at the end of this statement, so the record is complete on
    // disk before the tool reads it.
    std::ofstream(file("run.raw.end"), std::ios::binary) << record.dump() << '\n';
    return runTool(VKT_RUN, {"--replay", "run.raw"}, dir());
  }

  Json record_;
  std::string replayed_;  // the summary of the unedited record's replay
};

TEST_F(VktRunReplay, TheRecordNamesThePlatformThatWroteIt) {
  EXPECT_EQ(record_["platform"], kOnWindows ? "windows" : "posix");
  EXPECT_EQ(record_["exitCode"], 3);
}

// A value the writing platform cannot have written is refused, and the field named.
TEST_F(VktRunReplay, AValueOutsideTheWritersRangeIsRefused) {
  // The edits apply to a record that already holds exitCode 3, so adding signal 11 alone makes the
  // two clash. The range follows the platform named in the record, not the machine running the
  // test: 256 is one too many for posix, 4294967296 one too many for windows.
  struct Case { Json edits; const char* removed; const char* message; };
  const Case kCases[] = {
      {{{"platform", "posix"}, {"exitCode", 256}}, nullptr, "exitCode: 256 is out of range 0-255 for a posix record"},
      {{{"platform", "posix"}, {"exitCode", nullptr}, {"signal", -5}}, nullptr,
       "signal: -5 is out of range 1-64 for a posix record"},
      {{{"platform", "posix"}, {"exitCode", nullptr}, {"signal", 65}}, nullptr,
       "signal: 65 is out of range 1-64 for a posix record"},
      {{{"platform", "posix"}, {"exitCode", 1.5e300}}, nullptr,
       "exitCode: 1.5e+300 is out of range 0-255 for a posix record"},
      {{{"platform", "posix"}, {"exitCode", 2.5}}, nullptr, "exitCode: 2.5 is out of range 0-255 for a posix record"},
      {{{"platform", "windows"}, {"exitCode", -1}}, nullptr,
       "exitCode: -1 is out of range 0-4294967295 for a windows record"},
      {{{"platform", "windows"}, {"exitCode", 4294967296}}, nullptr,
       "exitCode: 4294967296 is out of range 0-4294967295 for a windows record"},
      {{{"signal", 11}}, nullptr, "signal: set beside exitCode; a run ends one way"},
      {{{"exitCode", "3"}}, nullptr, "exitCode: \"3\" is not a number"},
      {Json::object(), "exitCode", "exitCode: missing"},
      {{{"platform", "vms"}}, nullptr, "platform: \"vms\" is neither posix nor windows"},
      {{{"runSeconds", -1}}, nullptr, "runSeconds: -1 is not a number of seconds of 0 or more"},
      {{{"timeLimit", "1"}}, nullptr, "timeLimit: \"1\" is not a number"},
      {{{"interruptedBy", 65}}, nullptr, "interruptedBy: 65 is out of range 0-64"},
      {{{"endedBy", "crash"}}, nullptr, "endedBy: \"crash\" is none of \"\", \"timeout\" and \"stall\""},
      {{{"groupLeftovers", 1}}, nullptr, "groupLeftovers: 1 is not true or false"},
      {{{"command", Json::array({"a", 1})}}, nullptr, "command[1]: 1 is not a string"},
      {{{"argumentFindings", Json::array({Json{{"argument", "-n"}}})}}, nullptr, "argumentFindings[0].value: missing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const auto replay = replayEdited(c.edits, c.removed);
    EXPECT_EQ(replay.exitCode, 120);
    EXPECT_EQ(replay.out, "");
    EXPECT_EQ(replay.err, std::string("vkt-run: run.raw.end: ") + c.message + "\n");
  }
}

// A record of the other platform keeps its verdict. Windows' codes do not fit a POSIX exit
// status: their low 8 bits stand for them, or 1 when those are 0, so a failure never reads 0.
// A POSIX record's codes fit Windows' as they are.
TEST_F(VktRunReplay, ARecordOfEitherPlatformKeepsItsVerdictOnThisOne) {
  // For example 4099 is 16 * 256 + 3, so POSIX shows 3, while 4096 leaves 0 and becomes 1.
  // 0xC0000005 leaves 5, and read as a signed 32-bit number it is -1073741819. Signal 11 gives 128
  // + 11 = 139.
  struct Case { const char* what; Json edits; int posixExit; int windowsExit; std::string exitLine; std::string verdict; };
  const Case kCases[] = {
      {"Windows exit code 4099", {{"platform", "windows"}, {"exitCode", 4099}}, 3, 4099, "4099", "failed"},
      {"Windows exit code 4096", {{"platform", "windows"}, {"exitCode", 4096}}, 1, 4096, "4096", "failed"},
      {"Windows access violation", {{"platform", "windows"}, {"exitCode", nullptr}, {"signal", 0xC0000005u}}, 5,
       -1073741819,
       kOnWindows ? "none, ended by status 0xC0000005 (STATUS_ACCESS_VIOLATION)" : "none, ended by status 0xC0000005",
       "crashed"},
      {"POSIX exit code 255", {{"platform", "posix"}, {"exitCode", 255}}, 255, 255, "255", "failed"},
      {"POSIX SIGSEGV", {{"platform", "posix"}, {"exitCode", nullptr}, {"signal", 11}}, 139, 139,
       kOnWindows ? "none, ended by signal 11" : "none, ended by signal 11 (SIGSEGV)", "crashed"},
      {"no platform: this one's", {{"exitCode", 7}}, 7, 7, "7", "failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A case that sets no platform has the field removed, or the one written by SetUp's run would
    // remain and the fallback would go untested.
    const auto replay = replayEdited(c.edits, c.edits.contains("platform") ? nullptr : "platform");
    EXPECT_EQ(replay.exitCode, kOnWindows ? c.windowsExit : c.posixExit);
    EXPECT_EQ(replay.err, "");
    const std::string expected = replaced(replaced(replayed_, "exit code:       3\n", "exit code:       " + c.exitLine + "\n"),
                                          "verdict:         failed\n", "verdict:         " + c.verdict + "\n");
    EXPECT_EQ(replay.out, expected);
  }
}

}  // namespace
}  // namespace vkt::test
