/*
 * Pins down the message file format and the lookups built on it. Most tests turn a UTF-16 text
 * into file bytes, parse them and compare the resulting tables, which map locale name to message
 * number to text. Failing input goes through errorOf, which turns the exception into its message
 * so that wording and line number can be compared exactly. Errors also leave a trace entry on
 * standard error, so tests that provoke them capture that stream first. The last tests use
 * LocalizationFile, from deriving the file's path to finding a message.
 */
#include <gtest/gtest.h>

#include <regex>

#include "localization/localization_file.h"
#include "localization/message_file_parser.h"
#include "localization/localization_file_error.h"
#include "protocol/line_buffer.h"
#include "message_file_bytes.h"
#include "stderr_capture.h"
#include "time_stamped_text.h"

namespace vkt::localization {
namespace {

using test::messageFileBytes;

// Shows up in the expected error texts; the content itself is passed as bytes. Its backslashes and
// dot need escaping wherever it is matched by a regex.
const std::string kPath = "C:\\Tests\\mytest.msg";

LocaleTables parse(std::u16string_view text) {
  return parseMessageFile(messageFileBytes(text), kPath);
}

// The error's message, or a note that there was none.
template <typename Call>
std::string errorOf(Call call) {
  // Only LocalizationFileError is caught; another exception type leaves the helper and fails the
  // test.
  try {
    call();
  } catch (const LocalizationFileError& error) {
    return error.message;
  }
  // Equals none of the expected messages, so a call that wrongly succeeds fails the comparison.
  return "(no error)";
}

const char16_t* const kWorkedExample =
    u"a comment: first code unit not a left bracket\n"
    u"[en_US]\n"
    u"1=Test started\n"
    u"2 = Copying %s\n"
    u"# anything\n"
    u"\n"
    u"010=Done\n"
    u"[de_DE]\n"
    u"1=Test gestartet\n";

// In "2 = Copying %s" the blank before the equals sign is skipped, but the one after it belongs to
// the text. "010" is read as decimal ten, not as octal.
const LocaleTables kWorkedExampleTables = {
    {u"en_US", {{1, u"Test started"}, {2, u" Copying %s"}, {10, u"Done"}}},
    {u"de_DE", {{1, u"Test gestartet"}}},
};

TEST(MessageFileParser, Grammar) {
  struct Case { const char* name; std::u16string text; LocaleTables tables; };
  // Two cases are easy to misread. In "12 x\n13=y" the blank ends the number 12, and everything up
  // to the next equals sign is passed over, line end and "13" included, so 12 gets "y". In
  // "[a\nb]" the name runs on to the right bracket, across the line end. The NUL case gives its
  // lengths, 9 and 3 units, because a plain literal would stop at the NUL.
  const Case kCases[] = {
      {"worked example", kWorkedExample, kWorkedExampleTables},
      {"only the byte-order mark", u"", {}},
      {"only lines before any section", u"one\r\ntwo\r\n\r\n  three", {}},
      {"blank then bracket before a section is a comment", u" [a]\n\t[b]\n", {}},
      {"blank then bracket inside a section opens one", u"[a]\n 1=x\n [b]\n2=y",
       {{u"a", {{1, u"x"}}}, {u"b", {{2, u"y"}}}}},
      {"blanks and carriage returns before an entry", u"[a]\n \t\r 1=x", {{u"a", {{1, u"x"}}}}},
      {"text keeps its blanks, brackets, equals signs, %s", u"[a]\n1= [x]=%s %s \t",
       {{u"a", {{1, u" [x]=%s %s \t"}}}}},
      {"empty text", u"[a]\n1=\n2=", {{u"a", {{1, u""}, {2, u""}}}}},
      {"text with equals sign", u"[a]\n1=a=b", {{u"a", {{1, u"a=b"}}}}},
      {"leading zeros", u"[a]\n010=x\n0=y\n0002147483647=z",
       {{u"a", {{10, u"x"}, {0, u"y"}, {2147483647, u"z"}}}}},
      {"tabs before the equals sign", u"[a]\n7\t \t=x", {{u"a", {{7, u"x"}}}}},
      {"anything passed over up to the equals sign", u"[a]\n12 x\n13=y", {{u"a", {{12, u"y"}}}}},
      {"comment lines inside a section", u"[a]\n# c\n;1=x\nx=1\n-2=y\n3=z",
       {{u"a", {{3, u"z"}}}}},
      {"header and entry on one line", u"[a]1=x\n[b] 2=y", {{u"a", {{1, u"x"}}}, {u"b", {{2, u"y"}}}}},
      {"rest of a header line is a comment when no digit", u"[a] note 1=x\n2=y", {{u"a", {{2, u"y"}}}}},
      {"name taken literally", u"[ en_US ]\n[en_US]\n[]\n[[x]\n[a\nb]",
       {{u" en_US ", {}}, {u"en_US", {}}, {u"", {}}, {u"[x", {}}, {u"a\nb", {}}}},
      {"section without entries is stored", u"[a]\n; nothing\n", {{u"a", {}}}},
      {"later section of the same name replaces the earlier", u"[a]\n1=x\n2=y\n[b]\n[a]\n3=z",
       {{u"a", {{3, u"z"}}}, {u"b", {}}}},
      {"same number in two sections", u"[a]\n1=x\n[b]\n1=y", {{u"a", {{1, u"x"}}}, {u"b", {{1, u"y"}}}}},
      {"surrogate pairs and other units stay as read", u"[\u65e5\u672c]\n1=\U0001F600\u00e9\uFFFF",
       {{u"\u65e5\u672c", {{1, u"\U0001F600\u00e9\uFFFF"}}}}},
      {"last entry without line end", u"[a]\n1=x", {{u"a", {{1, u"x"}}}}},
      {"NUL is an ordinary unit", std::u16string(u"[a]\n1=x\0y", 9), {{u"a", {{1, std::u16string(u"x\0y", 3)}}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text), c.tables);
  }
}

TEST(MessageFileParser, LineEndStylesGiveTheSameTables) {
  const std::u16string lf = kWorkedExample;
  // Swaps every line feed for another line end, so the texts differ in nothing else.
  auto replaced = [&](std::u16string_view by) {
    std::u16string result;
    for (char16_t unit : lf) {
      if (unit == u'\n') result += by; else result += unit;
    }
    return result;
  };
  std::u16string mixed;
  int n = 0;
  for (char16_t unit : lf) {
    if (unit != u'\n') { mixed += unit; continue; }
    const char16_t* ends[] = {u"\r\n", u"\n", u"\r"};
    // Cycles through CR LF, LF and CR. A lone CR is followed by a CR LF in this cycle, never
    // directly by an LF, so no two line ends merge into one.
    mixed += ends[n++ % 3];
  }
  for (const std::u16string& text : {lf, replaced(u"\r\n"), replaced(u"\r"), mixed}) {
    EXPECT_EQ(parse(text), kWorkedExampleTables);
  }
}

TEST(MessageFileParser, BytesMayArriveInPiecesOfAnySize) {
  const std::string bytes = messageFileBytes(kWorkedExample);
  // Runs up to and including the full size, so the first or the second piece is empty at the
  // extremes. Odd splits cut a two-byte unit in half, and split 1 cuts the byte-order mark; the
  // parser has to carry the half over to the next feed.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    SCOPED_TRACE(split);
    MessageFileParser parser(kPath);
    parser.feed(std::string_view(bytes).substr(0, split));
    parser.feed(std::string_view(bytes).substr(split));
    EXPECT_EQ(parser.finish(), kWorkedExampleTables);
  }
  MessageFileParser parser(kPath);
  // Here every unit arrives in halves, and the state must survive many feeds before finish() hands
  // out the tables.
  for (char byte : bytes) parser.feed(std::string_view(&byte, 1));
  EXPECT_EQ(parser.finish(), kWorkedExampleTables);
}

TEST(MessageFileParser, AnOddLastByteIsNoUnit) {
  // The added byte is half a unit: it neither extends the text "x" nor raises an error.
  EXPECT_EQ(parseMessageFile(messageFileBytes(u"[a]\n1=x") + "y", kPath),
            (LocaleTables{{u"a", {{1, u"x"}}}}));
}

TEST(MessageFileParser, Errors) {
  struct Case { const char* name; std::string bytes; std::string message; };
  const std::string p = kPath;
  const Case kCases[] = {
      {"empty file", "", "Error reading messages file: <" + p + ">"},
      {"one byte", "\xFF", "Error reading messages file: <" + p + ">"},
      {"big-endian mark", "\xFE\xFF[\x00", "File is not UNICODE: <" + p + ">"},
      {"UTF-8 mark", "\xEF\xBB\xBF[a]", "File is not UNICODE: <" + p + ">"},
      {"no mark", "[a]\r\n1=x", "File is not UNICODE: <" + p + ">"},
      {"name without right bracket", messageFileBytes(u"x\n\n[en_US\n1=x"),
       "LocaleName has an invalid format: <" + p + ":3>"},
      {"number then line end", messageFileBytes(u"[a]\n1=x\n12\n13=y"),
       "msgId is not a number: <" + p + ":3>"},
      {"number then letters", messageFileBytes(u"[a]\r\n\r\n12abc=x"),
       "msgId is not a number: <" + p + ":3>"},
      {"number at the end of the file", messageFileBytes(u"[a]\n12"),
       "msgId is not a number: <" + p + ":2>"},
      {"number with all bits set", messageFileBytes(u"[a]\n4294967295=x"),
       "msgId is not a number: <" + p + ":2>"},
      {"number above the signed limit", messageFileBytes(u"[a]\n2147483648=x"),
       "msgId is not a number: <" + p + ":2>"},
      {"number far too long", messageFileBytes(u"[a]\n\n99999999999999999999999=x"),
       "msgId is not a number: <" + p + ":3>"},
      {"blank and no equals sign", messageFileBytes(u"[a]\n1=x\n12 "),
       "msgID must be followed by a space, tab or equal: <" + p + ":3>"},
      {"blank, line ends, no equals sign", messageFileBytes(u"[a]\n12 \n\n\r\nabc\n"),
       "msgID must be followed by a space, tab or equal: <" + p + ":2>"},
      {"duplicated number", messageFileBytes(u"[a]\n1=x\n2=y\n01=z"),
       "Duplicated msgId in localization file: <" + p + ":4>"},
      {"duplicated number after skipped lines", messageFileBytes(u"[a]\n1=x\n1 \n\n=y"),
       "Duplicated msgId in localization file: <" + p + ":3>"},
      {"duplicated last entry", messageFileBytes(u"[a]\r\n1=x\r\n1=y"),
       "Duplicated msgId in localization file: <" + p + ":3>"},
  };
  test::StderrCapture stderrCapture;  // each error's trace entry; checked on its own below
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { parseMessageFile(c.bytes, kPath); }), c.message);
  }
  stderrCapture.finish();
}

TEST(MessageFileParser, ErrorIsTracedBeforeItIsRaised) {
  test::StderrCapture stderrCapture;
  const std::string message = errorOf([] { parse(u"[a]\n12\n"); });
  const std::string err = stderrCapture.finish();
  EXPECT_EQ(message, "msgId is not a number: <" + kPath + ":2>");
  // Four backslashes in the literal are two in the regex, which match the single one in the path.
  const std::regex entry("Error: " + std::string(test::kTimeStampPattern) +
                         ": msgId is not a number: <C:\\\\Tests\\\\mytest\\.msg:2>\r?\n\r?\n");
  EXPECT_TRUE(std::regex_match(err, entry)) << err;
}

TEST(LocalizationFile, MessageFilePath) {
  struct Case { const char* program; const char* messages; };
  // Only a dot after the last separator starts an extension, so "Tests.new" stays whole. Just the
  // last extension is replaced, "a.b.exe" giving "a.b.msg", and a trailing dot counts as an empty
  // one.
  const Case kCases[] = {
      {"C:\\Tests\\mytest.exe", "C:\\Tests\\mytest.msg"},
      {"C:\\Tests.new\\mytest", "C:\\Tests.new\\mytest.msg"},
      {"/opt/tests.d/mytest", "/opt/tests.d/mytest.msg"},
      {"mytest", "mytest.msg"},
      {"a.b.exe", "a.b.msg"},
      {"mytest.", "mytest.msg"},
      {"", ".msg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(LocalizationFile::messageFilePath(c.program), c.messages);
  }
}

TEST(LocalizationFile, MissingFileCannotBeOpened) {
  test::StderrCapture stderrCapture;
  // The constructor takes the program's path, while the error names the message file derived from
  // it.
  EXPECT_EQ(errorOf([] { LocalizationFile file("no-such-folder/mytest.exe"); }),
            "Could not open messages file: <no-such-folder/mytest.msg>");
  stderrCapture.finish();
}

TEST(LocalizationFile, LookupsAreExact) {
  const auto file = LocalizationFile::fromBytes(
      messageFileBytes(u"[en_US]\n1=Copying %s\n2=Done\n[empty]\n"), kPath);
  EXPECT_TRUE(file.supportsLocale("en_US"));
  // A section without entries still makes its locale supported; only looking up a number in it
  // fails.
  EXPECT_TRUE(file.supportsLocale("empty"));
  // Neither letter case nor a trailing blank is forgiven.
  EXPECT_FALSE(file.supportsLocale("en_us"));
  EXPECT_FALSE(file.supportsLocale("en_US "));
  EXPECT_EQ(file.getMessage("en_US", 1, "a.txt"), u"Copying a.txt");
  // As a translated line gets it: the section looked up, the parameter's bytes kept.
  const MessageTable* english = file.section("en_US");
  // Has to be an ASSERT: it ends the test before a null section is dereferenced below.
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(file.section("en_us"), nullptr);
  LineBuffer line;
  LocalizationFile::_appendEncodedParam(line, english->at(1), "caf\xC3\xA9");
  EXPECT_EQ(line.view(), "Copying caf\xC3\xA9");

  // One capture spans all three failures, so the final match also proves their order and that
  // nothing else was written.
  test::StderrCapture stderrCapture;
  EXPECT_EQ(errorOf([&] { file.getMessage("fr_FR", 1, ""); }),
            "Locale fr_FR not found in localization file.");
  EXPECT_EQ(errorOf([&] { file.getMessage("en_US", 5, ""); }),
            "msgID not found in localization file: 5");
  // The parser accepts no number this large, so no file can hold it; the message must print it
  // unsigned.
  EXPECT_EQ(errorOf([&] { file.getMessage("empty", 4294967295u, ""); }),
            "msgID not found in localization file: 4294967295");
  const std::string err = stderrCapture.finish();
  const std::string stamp = "Error: " + std::string(test::kTimeStampPattern) + ": ";
  EXPECT_TRUE(std::regex_match(err, std::regex(stamp + "Locale fr_FR not found in localization file\\.\r?\n\r?\n" +
                                               stamp + "msgID not found in localization file: 5\r?\n\r?\n" +
                                               stamp + "msgID not found in localization file: 4294967295\r?\n\r?\n")))
      << err;
}

}  // namespace
}  // namespace vkt::localization
