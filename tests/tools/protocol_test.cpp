/*
 * Checks how the bytes of a test's output become events. LineSplitter gathers chunks into lines,
 * parseLine turns one line into an Event, and logMessageRole classifies a parsed LogMessage. The
 * tests take these stages one at a time: the parser tables pass whole lines without a line feed,
 * and the splitter tests look only at bytes and lengths. The stages meet at the carriage return,
 * which the splitter leaves on the line and the parser strips and records as crlf.
 */
#include <gtest/gtest.h>

#include "tools/common/protocol.h"

namespace vkt::tools {
namespace {

// Renders an event in one line, so each case states its whole reading at a glance.
std::string reading(const Event& e) {
  // The switch adds only the fields shown for that kind, so a wrong value in another field goes
  // unseen here.
  std::string text(eventKindName(e.kind));
  switch (e.kind) {
    case EventKind::LogMessage:
      // A translated head has the category as a word and no message number, so the name comes
      // first, its number follows in brackets and the text is marked text[...]. The two forms
      // cannot be confused in an expected string.
      if (e.translated) {
        text += " " + e.categoryName + "(" + std::to_string(e.category) + ") text[" + e.messageText + "]";
      } else {
        text += " " + std::to_string(e.category) + "/" + e.categoryName + " " +
                std::to_string(e.messageNumber) + " [" + e.parameter + "]";
      }
      text += " [" + e.secondText + "] [" + e.thirdText + "]";
      // Added only when set, so an expected LogMessage without the word also asserts that the flag
      // is off.
      if (e.ambiguous) text += " ambiguous";
      break;
    case EventKind::UpdatePercentage: text += " " + std::to_string(e.percent); break;
    case EventKind::TestFailed: text += " " + std::to_string(e.failureCode) + " [" + e.failureText + "]"; break;
    case EventKind::EndOfTest: break;
    case EventKind::ProtocolError: text += ": " + e.error; break;
  }
  if (e.crlf) text += " crlf";
  return text;
}

// Category numbers without a name are kept and shown as Invalid, down to -2147483648, while the
// word Invalid reads back as -1. Quoted texts are found from the right: in "a" "b" "" "" the last
// two are the empty ones, which leaves a" "b as the first text.
TEST(ProtocolParser, ReadsEveryLineKind) {
  struct Case { const char* line; const char* expected; };
  const Case kCases[] = {
      // The lines the entry points write.
      {"LogMessage 3 0 \"\" \"\" \"\"", "LogMessage 3/Subtests 0 [] [] []"},
      {"LogMessage 3 256 \"copying a.txt\" \"\" \"\"", "LogMessage 3/Subtests 256 [copying a.txt] [] []"},
      {"LogMessage 7 256 \"disk full\" \"\" \"0x20\"", "LogMessage 7/DeviceErrors 256 [disk full] [] [0x20]"},
      {"LogMessage 3 1 \"\" \"\" \"\"", "LogMessage 3/Subtests 1 [] [] []"},
      {"LogMessage 8 10 \"-dev\" \"\" \"0x1001\"", "LogMessage 8/ServiceErrors 10 [-dev] [] [0x1001]"},
      {"LogMessage 3 4294967295 \"\" \"\" \"\"", "LogMessage 3/Subtests 4294967295 [] [] []"},
      {"LogMessage -5 2 \"a\" \"b\" \"c\"", "LogMessage -5/Invalid 2 [a] [b] [c]"},
      {"LogMessage 2147483647 0 \"\" \"\" \"\"", "LogMessage 2147483647/Invalid 0 [] [] []"},
      {"LogMessage -2147483648 0 \"\" \"\" \"\"", "LogMessage -2147483648/Invalid 0 [] [] []"},
      {"UpdatePercentage 0", "UpdatePercentage 0"},
      {"UpdatePercentage 255", "UpdatePercentage 255"},
      {"TestFailed 4097 \"Required parameter not found: -dev\"", "TestFailed 4097 [Required parameter not found: -dev]"},
      {"TestFailed 0 \"\"", "TestFailed 0 []"},
      {"TestFailed 1 \"say \"x\"\"", "TestFailed 1 [say \"x\"]"},
      {"EndOfTest", "EndOfTest"},
      // Translated heads: a category name, the message text unquoted, then two quoted texts.
      {"LogMessage Subtests Copying a.txt \"\" \"\"", "LogMessage Subtests(3) text[Copying a.txt] [] []"},
      {"LogMessage DeviceErrors Platte voll \"\" \"0x20\"", "LogMessage DeviceErrors(7) text[Platte voll] [] [0x20]"},
      {"LogMessage Invalid x \"\" \"\"", "LogMessage Invalid(-1) text[x] [] []"},
      {"LogMessage Subtests  \"\" \"\"", "LogMessage Subtests(3) text[] [] []"},
      {"LogMessage Subtests 42 \"\" \"\"", "LogMessage Subtests(3) text[42] [] []"},
      // Unescaped quotes: read from the right end, flagged when another split fits too.
      {"LogMessage 3 256 \"say \"hi\"\" \"\" \"\"", "LogMessage 3/Subtests 256 [say \"hi\"] [] []"},
      {"LogMessage 3 256 \"a\" \"b\" \"\" \"\"", "LogMessage 3/Subtests 256 [a\" \"b] [] [] ambiguous"},
      {"LogMessage 7 256 \"x\" \"\" \"p\" \"q\"", "LogMessage 7/DeviceErrors 256 [x\" \"] [p] [q] ambiguous"},
      {"LogMessage Subtests say \"hi\" \"\" \"\"", "LogMessage Subtests(3) text[say \"hi\"] [] [] ambiguous"},
      {"LogMessage 3 256 \"\"\" \"\" \"\"", "LogMessage 3/Subtests 256 [\"] [] []"},
      // CR LF: the CR is the line end's, not the text's.
      {"EndOfTest\r", "EndOfTest crlf"},
      {"UpdatePercentage 50\r", "UpdatePercentage 50 crlf"},
      {"LogMessage 3 256 \"a\" \"\" \"\"\r", "LogMessage 3/Subtests 256 [a] [] [] crlf"},
      {"LogMessage 3 256 \"a\r\" \"\" \"\"", "LogMessage 3/Subtests 256 [a\r] [] []"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(reading(parseLine(c.line, 7)), c.expected);
  }
}

// A keyword that takes values counts only with the blank after it: UpdatePercentage alone is no
// protocol line, with a blank it lacks its number. Numbers have one spelling, so 050, 03 and -0
// are refused, and 256, 65536 and 4294967296 are each one past their range. Only one CR is
// stripped, so EndOfTest with two does not fit.
TEST(ProtocolParser, ReportsLinesThatFitNoKind) {
  struct Case { const char* line; const char* error; };
  const Case kCases[] = {
      {"", "empty line"},
      {"\r", "empty line"},
      {"hello", "not a protocol line"},
      {"Usage:", "not a protocol line"},
      {"EndOfTest ", "not a protocol line"},
      {"endoftest", "not a protocol line"},
      {" EndOfTest", "not a protocol line"},
      {"EndOfTest\r\r", "not a protocol line"},
      {"UpdatePercentage", "not a protocol line"},
      {"UpdatePercentage ", "UpdatePercentage needs a number from 0 to 255"},
      {"UpdatePercentage 256", "UpdatePercentage needs a number from 0 to 255"},
      {"UpdatePercentage 050", "UpdatePercentage needs a number from 0 to 255"},
      {"UpdatePercentage -1", "UpdatePercentage needs a number from 0 to 255"},
      {"UpdatePercentage 5 ", "UpdatePercentage needs a number from 0 to 255"},
      {"TestFailed 65536 \"x\"", "TestFailed needs a code from 0 to 65535 and a quoted text"},
      {"TestFailed 1 x", "TestFailed needs a code from 0 to 65535 and a quoted text"},
      {"TestFailed 1 \"", "TestFailed needs a code from 0 to 65535 and a quoted text"},
      {"TestFailed 1", "TestFailed needs a code from 0 to 65535 and a quoted text"},
      {"LogMessage", "not a protocol line"},
      {"LogMessage 3", "LogMessage without its texts"},
      {"LogMessage 3 256", "LogMessage needs a message number from 0 to 4294967295"},
      {"LogMessage 3 4294967296 \"\" \"\" \"\"", "LogMessage needs a message number from 0 to 4294967295"},
      {"LogMessage 2147483648 0 \"\" \"\" \"\"", "LogMessage needs a category number or category name"},
      {"LogMessage 03 0 \"\" \"\" \"\"", "LogMessage needs a category number or category name"},
      {"LogMessage -0 0 \"\" \"\" \"\"", "LogMessage needs a category number or category name"},
      {"LogMessage subtests x \"\" \"\"", "LogMessage needs a category number or category name"},
      {"LogMessage 3 256 \"a\" \"\"", "LogMessage needs three quoted texts"},
      {"LogMessage 3 256 \"a\" \"\" \"\" ", "LogMessage needs three quoted texts"},
      {"LogMessage 3 256 a \"\" \"\"", "LogMessage needs three quoted texts"},
      {"LogMessage 3 256 \" \"\" \"\"", "LogMessage needs three quoted texts"},
      {"LogMessage 3 256 \"a\"  \"\" \"\"", "LogMessage needs three quoted texts"},
      {"LogMessage Subtests \"\" \"\"", "translated LogMessage needs two quoted texts at its end"},
      {"LogMessage Subtests x \"\"", "translated LogMessage needs two quoted texts at its end"},
      // The rest of a text that held a line break: the next line starts inside the text.
      {"line two\" \"\" \"\"", "not a protocol line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const Event event = parseLine(c.line, 12);
    EXPECT_EQ(event.kind, EventKind::ProtocolError);
    EXPECT_EQ(event.error, c.error);
    // An error event still carries the line number given to parseLine, so a bad line can be found
    // in the output.
    EXPECT_EQ(event.lineNumber, 12u);
  }
}

// The role depends on category and number together: in category 3, number 256 is a string even
// with an empty text and 1 is debug, while 256 in category 7 is an error. A translated line
// carries no number, and the one here reads as a plain message.
TEST(ProtocolParser, NamesTheRoleOfEachLogMessage) {
  struct Case { const char* line; const char* role; };
  const Case kCases[] = {
      {"LogMessage 3 0 \"\" \"\" \"\"", "result"},
      {"LogMessage 3 4294967295 \"\" \"\" \"\"", "result"},
      {"LogMessage 3 256 \"copying\" \"\" \"\"", "string"},
      {"LogMessage 3 256 \"\" \"\" \"\"", "string"},  // an empty string; a result 256 reads alike
      {"LogMessage 7 256 \"disk full\" \"\" \"0x20\"", "error"},
      {"LogMessage 3 1 \"\" \"\" \"\"", "debug"},
      {"LogMessage 8 10 \"-dev\" \"\" \"0x1001\"", "message"},
      {"LogMessage 3 5 \"x\" \"\" \"\"", "message"},
      {"LogMessage Subtests Copying \"\" \"\"", "message"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(logMessageRoleName(logMessageRole(parseLine(c.line, 1))), c.role);
  }
}

// Drops each line's length and cut state, so it suits only tests whose lines stay within the
// limit.
std::vector<std::string> bytesOf(const std::vector<SplitLine>& lines) {
  std::vector<std::string> result;
  for (const auto& line : lines) result.push_back(line.bytes);
  return result;
}

// The unfinished end of a chunk is held until a line feed or finish: EndOf gives nothing, then
// joins Test and the CR as the first line of the next feed. Two line feeds in a row give an empty
// line.
TEST(LineSplitter, CutsAtLineFeedsAcrossChunks) {
  LineSplitter splitter;
  EXPECT_EQ(bytesOf(splitter.feed("EndOf")), std::vector<std::string>{});
  EXPECT_EQ(bytesOf(splitter.feed("Test\r\nUpdatePercentage 5\n\nTest")),
            (std::vector<std::string>{"EndOfTest\r", "UpdatePercentage 5", ""}));
  EXPECT_EQ(bytesOf(splitter.feed("Failed 1 \"x\"")), std::vector<std::string>{});
  // The last line has no line feed, so only finish hands it out; that also empties the splitter,
  // which is why the second call gives nothing.
  const auto rest = splitter.finish();
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->bytes, "TestFailed 1 \"x\"");
  EXPECT_FALSE(splitter.finish());
}

TEST(LineSplitter, KeepsTheFirstBytesOfALongLineAndItsLength) {
  // With a limit of 4, abcdefghi arrives as abcdef and ghi: the first 4 bytes are kept while the
  // length still counts to 9. A line of exactly 4 bytes is not cut.
  LineSplitter splitter(4);
  auto lines = splitter.feed("ab\nabcdef");
  for (auto& line : splitter.feed("ghi\nabcd\nabcde")) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].bytes, "ab");
  EXPECT_FALSE(lines[0].cut());
  EXPECT_EQ(lines[1].bytes, "abcd");
  EXPECT_EQ(lines[1].length, 9u);
  EXPECT_TRUE(lines[1].cut());
  EXPECT_EQ(lines[2].bytes, "abcd");
  EXPECT_FALSE(lines[2].cut());
  // The limit also holds for a line ended by finish: abcde keeps 4 of its 5 bytes.
  const auto last = splitter.finish();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->bytes, "abcd");
  EXPECT_EQ(last->length, 5u);
}

}  // namespace
}  // namespace vkt::tools
