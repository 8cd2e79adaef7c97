#include <gtest/gtest.h>

#include <regex>

#include "tool_runner.h"

namespace vkt::test {
namespace {

const std::string kFixtures = VKT_TOOLS_FIXTURES;

// The trace log's time stamp, which changes from run to run, replaced by "<t>".
std::string withoutTimeStamps(const std::string& text) {
  static const std::regex kStamp("Error: [0-9]{3}-[0-9]{2}:[0-9]{2}:[0-9]{2}: ");
  return std::regex_replace(text, kStamp, "Error: <t>: ");
}

class VktCheckTest : public ::testing::Test {
 protected:
  std::string dir() const { return folder_.path().string(); }
  // A message file made from UTF-8 text by vkt-msg.
  std::string messageFile(const std::string& name, const std::string& source) {
    folder_.writeFile(name + ".txt", source);
    const auto made = runTool(VKT_MSG, {name + ".txt", name}, dir());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return dir() + "/" + name;
  }
  DriverFolder folder_;
};

TEST_F(VktCheckTest, CatalogPrintsTestsAndArgumentsAsTheirUsageShowsThem) {
  const auto run = runTool(VKT_CHECK, {"catalog", kFixtures + "/small.catalog.xml"}, dir());
  EXPECT_EQ(run.out, lines({
                         "Diagnostic: small",
                         "Version:    2,5,3,7",
                         "FileName:   small.exe",
                         "Tests:      2",
                         "",
                         "Test count",
                         "  FileName:    small.exe",
                         "  Description: Counts to a limit",
                         "  Arguments:   2",
                         "    -limit=<int>   Where to stop",
                         "         - Value must be equal to or greater than 1",
                         "         - Value must be less than 100",
                         "         * Default value: 10",
                         "         * Required: true",
                         "    -mode=<string>   How to count",
                         "         - Value must be one of the following: up,down",
                         "         * Required: false",
                         "",
                         "Test idle",
                         "  FileName:    small.exe",
                         "  Description: Does nothing",
                         "  Arguments:   0",
                     }));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktCheckTest, BrokenCatalogGivesTheLoadersError) {
  struct Case { std::string file; std::string error; };
  const std::string missing = kFixtures + "/missing-attribute.catalog.xml";
  const std::string malformed = kFixtures + "/malformed.catalog.xml";
  const Case kCases[] = {
      {missing, missing + ": ARGUMENT element lacks required attribute Type"},
      {malformed, "Document " + malformed +
                      " not parsed successfully: Opening and ending tag mismatch: TEST line 3 and DIAGNOSTIC"},
      {"absent.catalog.xml",
       "Document absent.catalog.xml not parsed successfully: the file cannot be read: No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const auto run = runTool(VKT_CHECK, {"catalog", c.file}, dir());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vkt-check: " + c.error + "\n");
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST_F(VktCheckTest, MessagesPrintsLocalesAndCounts) {
  const std::string path = messageFile("t.msg", "[en_US]\n1=One\n2=Two %s\n[de_DE]\n1=Eins\n[empty]\n");
  const auto run = runTool(VKT_CHECK, {"messages", path}, dir());
  EXPECT_EQ(run.out, lines({"Locales: 3", "  [de_DE] 1 message(s)", "  [empty] 0 message(s)", "  [en_US] 2 message(s)"}));
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktCheckTest, BrokenMessageFileGivesTheLoadersErrorWithFileAndLine) {
  const std::string duplicate = messageFile("dup.msg", "[en_US]\n1=a\n1=b\n");
  folder_.writeFile("plain.msg", "1=a\n");
  const std::string plain = dir() + "/plain.msg";
  const std::string number = messageFile("number.msg", "[en_US]\n\n12abc=x\n");
  struct Case { std::string file; std::string error; };
  const Case kCases[] = {
      {duplicate, "Duplicated msgId in localization file: <" + duplicate + ":3>"},
      {plain, "File is not UNICODE: <" + plain + ">"},
      {number, "msgId is not a number: <" + number + ":3>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const auto run = runTool(VKT_CHECK, {"messages", c.file}, dir());
    // The library's trace log reports it first, then vkt-check.
    EXPECT_EQ(withoutTimeStamps(run.err), "Error: <t>: " + c.error + "\n\nvkt-check: " + c.error + "\n");
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST_F(VktCheckTest, CompareListsWhatEachLocaleLacksOrAdds) {
  const std::string path = messageFile(
      "c.msg", "[en_US]\n1=a\n2=b %s\n3=c\n[de_DE]\n1=A\n2=B\n4=D\n[fr_FR]\n1=A\n2=B %s\n3=C\n");
  const auto run = runTool(VKT_CHECK, {"messages", "--compare", "en_US", path}, dir());
  EXPECT_EQ(run.out, lines({
                         "de_DE: lacks 3 (en_US has them)",
                         "de_DE: has 4 (en_US lacks them)",
                         "de_DE: message 2 has 0 \"%s\", en_US has 1",
                         "fr_FR: matches en_US (3 message(s))",
                     }));
  EXPECT_EQ(run.exitCode, 1);

  const auto absent = runTool(VKT_CHECK, {"messages", "--compare", "it_IT", path}, dir());
  EXPECT_EQ(absent.err, "vkt-check: " + path + " has no section [it_IT]\n");
  EXPECT_EQ(absent.exitCode, 1);
}

TEST_F(VktCheckTest, VktMsgRefusesTextThatIsNotUtf8) {
  folder_.writeFile("bad.txt", "[en_US]\n1=gr\xFC\xDF\n");
  const auto run = runTool(VKT_MSG, {"bad.txt", "bad.msg"}, dir());
  EXPECT_EQ(run.err, "vkt-msg: bad.txt: line 2: not UTF-8 (byte 13)\n");
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
}  // namespace vkt::test
