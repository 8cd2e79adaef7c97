#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver_folder.h"
#include "message_file_bytes.h"
#include "platform_traits.h"
#include "test_parameters.h"
#include "time_stamped_text.h"

namespace vkt::test {
namespace {

const char16_t* const kMessages =
    u"; the probe's messages\r\n"
    u"[en_US]\r\n"
    u"0=Result zero\r\n"
    u"1=Debug mark\r\n"
    u"5=Result five\r\n"
    u"10=Missing %s\r\n"
    u"256=Copying %s\r\n"
    u"[de_DE]\r\n"
    u"1=L\u00e4uft\r\n"
    u"256=Pr\u00fcfe %s gr\u00fcndlich\r\n"
    u"[ja_JP]\r\n"
    u"1=\u30c6\u30b9\u30c8\u958b\u59cb\r\n"
    u"256=\u30b3\u30d4\u30fc %s\r\n"
    u"[plain]\r\n"
    u"256=No placeholder\r\n"
    u"[twice]\r\n"
    u"1=Both %s and %s\r\n"
    u"256=First %s, then %s\r\n"
    u"[empty]\r\n";

std::vector<std::string> withParameters(std::vector<std::string> options) {
  options.insert(options.begin(), kTestParameters.begin(), kTestParameters.end());
  return options;
}

class TranslatedOutputTest : public ::testing::Test {
 protected:
  void writeMessages() { folder_.writeFile("probe.msg", messageFileBytes(kMessages)); }
  // The message file the library looks for beside the probe.
  std::string messageFilePath() const {
    const std::string program = folder_.programPath();
    return program.substr(0, program.size() - std::string(kExecutableSuffix).size()) + ".msg";
  }
  DriverFolder folder_;
};

TEST_F(TranslatedOutputTest, EveryEntryPointWritesItsTranslatedLine) {
  writeMessages();
  const auto run = folder_.run(withParameters({"-debug=true"}),
                               {"result\t5", "result\t0", "string\ta.txt",
                                "error\tdisk full\t0x20", "debug", "percent\t50", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage Subtests Result five \"\" \"\"\n"
                                   "LogMessage Subtests Result zero \"\" \"\"\n"
                                   "LogMessage Subtests Copying a.txt \"\" \"\"\n"
                                   "LogMessage DeviceErrors Copying disk full \"\" \"0x20\"\n"
                                   "LogMessage Subtests Debug mark \"\" \"\"\n"
                                   "UpdatePercentage 50\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(TranslatedOutputTest, MissingParameterReportIsTranslated) {
  writeMessages();
  const auto run = folder_.run({"-debug=TRUE", "-quick=1", "-subtest=s", "-locale=en_US"});
  EXPECT_EQ(run.out, platformLines("TestFailed 4097 \"Required parameter not found: -dev\"\n"
                                   "LogMessage ServiceErrors Missing -dev \"\" \"0x1001\"\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.exitCode, 1);
}

TEST_F(TranslatedOutputTest, WithoutDebugNoMessageFileIsRead) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-debug=false"}, {"-debug=false", "-locale=fr_FR"}}) {
    SCOPED_TRACE(options.empty() ? "no -debug" : options.back());
    const auto run = folder_.run(withParameters(options), {"string\ta.txt", "end\t0"});
    EXPECT_EQ(run.out, platformLines("LogMessage 3 256 \"a.txt\" \"\" \"\"\nEndOfTest\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

TEST_F(TranslatedOutputTest, LocaleWithoutSectionEndsTheProcess) {
  writeMessages();
  for (const char* locale : {"fr_FR", "en_us", "en_US "}) {
    SCOPED_TRACE(locale);
    const auto run = folder_.run(withParameters({"-debug=true", std::string("-locale=") + locale}),
                                 {"string\ta.txt", "end\t0"});
    EXPECT_EQ(run.out, platformLines(std::string("Locale ") + locale +
                                     " not supported by the message localization file.\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 1);
  }
}

TEST_F(TranslatedOutputTest, MessageFileThatCannotBeLoadedEndsTheProcessWith4100) {
  const std::string path = messageFilePath();
  struct Case { const char* name; std::string bytes; std::string error; };
  const Case kCases[] = {
      {"missing", "", "Could not open messages file: <" + path + ">"},
      {"not UTF-16", "[en_US]\n1=x\n", "File is not UNICODE: <" + path + ">"},
      {"bad entry", messageFileBytes(u"[en_US]\n1=x\n1=y\n"),
       "Duplicated msgId in localization file: <" + path + ":3>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    if (c.bytes.size()) folder_.writeFile("probe.msg", c.bytes);
    const auto run = folder_.run(withParameters({"-debug=true"}), {"string\ta.txt", "end\t0"});
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(matchesWithTimeStamps(
        run.err, "Error: <TS>: " + c.error + "\n\nError loading message file: " + c.error + "\n"))
        << run.err;
    EXPECT_EQ(run.exitCode, observedExitStatus(4100));
  }
}

TEST_F(TranslatedOutputTest, LineThatCannotBeTranslatedIsWrittenPlain) {
  writeMessages();
  {
    const auto run = folder_.run(withParameters({"-debug=true"}),
                                 {"result\t7", "string\ta.txt", "result\t-1", "end\t0"});
    EXPECT_EQ(run.out, platformLines("LogMessage 3 7 \"\" \"\" \"\"\n"
                                     "LogMessage Subtests Copying a.txt \"\" \"\"\n"
                                     "LogMessage 3 4294967295 \"\" \"\" \"\"\n"
                                     "EndOfTest\n"));
    EXPECT_TRUE(matchesWithTimeStamps(run.err,
                                      "Error: <TS>: msgID not found in localization file: 7\n\n"
                                      "Error: <TS>: msgID not found in localization file: 4294967295\n\n"))
        << run.err;
    EXPECT_EQ(run.exitCode, 0);
  }
  // A section without messages passes the activation; then no line can be translated.
  const auto run = folder_.run(withParameters({"-debug=true", "-locale=empty"}), {"debug", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage 3 1 \"\" \"\" \"\"\nEndOfTest\n"));
  EXPECT_TRUE(matchesWithTimeStamps(run.err, "Error: <TS>: msgID not found in localization file: 1\n\n"))
      << run.err;
}

TEST_F(TranslatedOutputTest, ParameterWithoutPlaceholderIsIgnoredWithAWarning) {
  writeMessages();
  const auto run = folder_.run(withParameters({"-debug=true", "-locale=plain"}),
                               {"string\ta.txt", "string", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage Subtests No placeholder \"\" \"\"\n"
                                   "LogMessage Subtests No placeholder \"\" \"\"\n"
                                   "EndOfTest\n"));
  const std::string warning =
      "LocalizationFile::_includeParam: Ignoring non-empty param, because no %s was found in msg ";
  EXPECT_TRUE(matchesWithTimeStamps(run.err, "Error: <TS>: " + warning + "\n\n" + warning +
                                                 "[No placeholder]\n"))
      << run.err;
}

// Only the first placeholder takes the parameter, in every message, the ones prepared once
// for the exported functions with a fixed number (1 and 256) and the others alike.
TEST_F(TranslatedOutputTest, OnlyTheFirstPlaceholderTakesTheParameter) {
  writeMessages();
  const auto run = folder_.run(withParameters({"-debug=true", "-locale=twice"}),
                               {"string\ta.txt", "error\tdisk\t0x20", "debug", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage Subtests First a.txt, then %s \"\" \"\"\n"
                                   "LogMessage DeviceErrors First disk, then %s \"\" \"0x20\"\n"
                                   "LogMessage Subtests Both  and %s \"\" \"\"\n"
                                   "EndOfTest\n"));
  EXPECT_EQ(run.err, "");
}

// Texts outside ASCII reach standard output encoded once: UTF-8 on POSIX, the ANSI code page
// (1252 in these tests) on Windows, where Japanese has no characters and becomes "?". The
// parameter's bytes pass unchanged.
TEST_F(TranslatedOutputTest, TextsOutsideAsciiAreEncodedForTheStream) {
  writeMessages();
  const std::string german =
      kPlatform.narrowTextIsAnsi
          ? "LogMessage Subtests Pr\xFC" "fe caf\xC3\xA9 gr\xFCndlich \"\" \"\"\n"
            "LogMessage Subtests L\xE4uft \"\" \"\"\n"
          : "LogMessage Subtests Pr\xC3\xBC" "fe caf\xC3\xA9 gr\xC3\xBCndlich \"\" \"\"\n"
            "LogMessage Subtests L\xC3\xA4uft \"\" \"\"\n";
  const std::string japanese =
      kPlatform.narrowTextIsAnsi
          ? "LogMessage Subtests ??? caf\xC3\xA9 \"\" \"\"\n"
            "LogMessage Subtests ????? \"\" \"\"\n"
          : "LogMessage Subtests \xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC caf\xC3\xA9 \"\" \"\"\n"
            "LogMessage Subtests \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE9\x96\x8B\xE5\xA7\x8B \"\" \"\"\n";
  struct Case { const char* locale; std::string lines; };
  for (const Case& c : {Case{"de_DE", german}, Case{"ja_JP", japanese}}) {
    SCOPED_TRACE(c.locale);
    const auto run = folder_.run(withParameters({"-debug=true", std::string("-locale=") + c.locale}),
                                 {"string\tcaf\xC3\xA9", "debug", "end\t0"});
    EXPECT_EQ(run.out, platformLines(c.lines + "EndOfTest\n"));
    EXPECT_EQ(run.err, "");
  }
}

// The message file is found beside a program whose path is outside ASCII (given in the
// process's narrow encoding: the ANSI code page on Windows, UTF-8 here).
TEST_F(TranslatedOutputTest, ProgramPathOutsideAscii) {
  std::ofstream(folder_.path() / std::filesystem::u8path(u8"pr\u00fcfe.msg"), std::ios::binary)
      << messageFileBytes(kMessages);
  const std::string name = std::string(kPlatform.narrowTextIsAnsi ? "pr\xFC" "fe" : "pr\xC3\xBC" "fe") + kExecutableSuffix;
  const auto run = folder_.runAs(folder_.path().string() + kPathSeparator + name,
                                 withParameters({"-debug=true"}), {"debug", "end\t0"});
  EXPECT_EQ(run.out, platformLines("LogMessage Subtests Debug mark \"\" \"\"\nEndOfTest\n"));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vkt::test
